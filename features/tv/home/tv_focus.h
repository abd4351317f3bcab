#pragma once
// The sections of the TV home and the areas that hold the remote's focus.
namespace oskelu::features {

// In the order of the home's sidebar rows; `favorites` is wired but never offered.
enum class TvSection { live, favorites, vod, series, search, playlists, recordings, settings };
enum class TvFocusArea { sidebar, groups, content };

}  // namespace oskelu::features
