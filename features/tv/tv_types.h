#pragma once
// The C++ types of the ten-foot views (module Oskelu.Tv): registered once by the program
// and by the view tests.
namespace oskelu::tv {

void registerTvQmlTypes();

}  // namespace oskelu::tv
