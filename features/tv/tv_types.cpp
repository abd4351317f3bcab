/*
 * Fills the QML module Oskelu.Tv with the types the ten-foot views use. One function does it all:
 * it calls the register functions of the separate areas and registers the remaining types itself,
 * telling apart those QML may create from those it only receives from C++.
 */
#include "features/tv/tv_types.h"

#include <QQmlEngine>

#include <mutex>

#include "features/tv/dialogs/tv_management_dialogs.h"
#include "features/tv/account/tv_auth_screen_state.h"
#include "features/tv/forms/tv_edit_field.h"
#include "features/tv/forms/tv_keyboard.h"
#include "features/tv/home/tv_home_host.h"
#include "features/tv/guide/tv_guide_grid_state.h"
#include "features/tv/keys/tv_keys_object.h"
#include "features/tv/onboarding/tv_onboarding_screen_state.h"
#include "features/tv/parental/tv_pin_dialogs.h"
#include "features/tv/settings/tv_settings_panel_state.h"
#include "features/tv/player/tv_player_screen_state.h"
#include "features/tv/player/tv_tracks_dialog_state.h"
#include "features/tv/recordings/tv_recordings_panel_state.h"
#include "features/tv/ui/tv_look.h"
#include "features/tv/search/tv_search_state.h"
#include "features/tv/vod/tv_favorites_browser_state.h"
#include "features/tv/vod/tv_vod_browser_state.h"

namespace oskelu::tv {

void registerTvQmlTypes() {
  // The flag is shared by every call in the process: a later call returns without registering
  // again, and one made meanwhile from another thread waits for the first to finish.
  static std::once_flag once;
  std::call_once(once, [] {
    registerKeyTypes();
    registerLookTypes();
    registerParentalTypes();
    features::registerTvHomeTypes();
    features::registerTvGuideTypes();
    // QML may name this type but not create it; trying to reports the text given here.
    qmlRegisterUncreatableType<TvKeyboardState>("Oskelu.Tv", 1, 0, "TvKeyboardState", "made by showTvKeyboard");
    qmlRegisterType<TvTextHolder>("Oskelu.Tv", 1, 0, "TvTextHolder");
    qmlRegisterType<TvEditFieldState>("Oskelu.Tv", 1, 0, "TvEditFieldState");
    registerDialogTypes();
    registerSettingsTypes();
    qmlRegisterType<TvVodBrowserState>("Oskelu.Tv", 1, 0, "TvVodBrowserState");
    // Its constructor takes services and a series without defaults, so it cannot go through
    // qmlRegisterType, which needs a default constructor.
    qmlRegisterUncreatableType<TvEpisodesState>("Oskelu.Tv", 1, 0, "TvEpisodesState", "made by TvVodBrowserState");
    qmlRegisterType<TvSearchState>("Oskelu.Tv", 1, 0, "TvSearchState");
    qmlRegisterType<TvFavoritesBrowserState>("Oskelu.Tv", 1, 0, "TvFavoritesBrowserState");
    registerTvAccountTypes();
    registerTvOnboardingTypes();
    qmlRegisterType<TvPlayerScreenState>("Oskelu.Tv", 1, 0, "TvPlayerScreenState");
    qmlRegisterType<TvTracksDialogState>("Oskelu.Tv", 1, 0, "TvTracksDialogState");
    qmlRegisterType<TvRecordingsPanelState>("Oskelu.Tv", 1, 0, "TvRecordingsPanelState");
  });
}

}  // namespace oskelu::tv
