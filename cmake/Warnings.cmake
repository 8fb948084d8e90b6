# One warning set for every target of ours.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Wformat=2 $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
if(RIDERIRUV_WERROR)
  add_compile_options(-Werror)
endif()
