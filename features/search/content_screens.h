#pragma once
// Makes the state classes of the films, series and search screens creatable from QML
// (module Oskelu.Vod), so each page owns its state.
namespace oskelu::features {

void registerContentScreenTypes();

}  // namespace oskelu::features
