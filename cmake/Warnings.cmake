# One warning set for every target of ours.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-qual -Wformat=2)
if(RIDERIRUV_WERROR)
  add_compile_options(-Werror)
endif()
