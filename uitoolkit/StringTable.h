#pragma once

namespace uitoolkit {

// The text shown to users, by string number (UTF-8); an unknown number gives "".
const char* LoadString(int id);

}  // namespace uitoolkit
