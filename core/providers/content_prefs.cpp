/*
 * Remembers, per playlist, whether an account offers films and series, in three preferences that
 * share the playlist id as suffix. The notifier starts empty and fills itself from the preferences
 * in the background, dropping the marks of accounts that had neither so that they are asked again.
 * probeVodAndSeries asks the server and records the result through the notifier, or clears the
 * asked mark when an answer is missing.
 */
#include "core/providers/content_prefs.h"

#include <QtDebug>

#include "core/providers/content_lists.h"
#include "core/services/xtream_service.h"
#include "core/state/preferences.h"

namespace oskelu::core {

namespace {
QString key(const char* prefix, const QString& id) { return QString::fromLatin1(prefix) + id; }

// A value of the wrong type counts as not set: the file is ours, but may be older.
bool storedTrue(const state::Preferences& prefs, const QString& k) { return prefs.boolOrAbsent(k).value_or(false); }
}  // namespace

// The load is started and not awaited, so readers see an empty map until it publishes.
ContentPrefsNotifier::ContentPrefsNotifier(state::Ref ref) : Notifier(ref, {}) {
  load(ref, this);
}

// Static, with its own ref and a bare pointer: the notifier may be gone after a suspension, so
// self is touched only after mounted() has confirmed it.
QCoro::Task<void> ContentPrefsNotifier::load(state::Ref ref, ContentPrefsNotifier* self) {
  try {
    auto prefs = ref.read(state::preferencesProvider);
    const QString asked = QString::fromLatin1(kContentAskedPrefix);
    // Accounts found empty are asked again at this start.
    for (const QString& k : prefs->keys()) {
      if (!k.startsWith(asked) || !storedTrue(*prefs, k)) continue;
      const QString id = k.mid(asked.size());
      // One positive answer is enough to keep the marks: an account with series but no films is
      // not asked again.
      if (storedTrue(*prefs, key(kContentVodPrefix, id)) || storedTrue(*prefs, key(kContentSeriesPrefix, id)))
        continue;
      // The asked mark goes first, so a run cut short after this removal still leaves the account
      // to be asked again.
      co_await prefs->remove(k);
      co_await prefs->remove(key(kContentVodPrefix, id));
      co_await prefs->remove(key(kContentSeriesPrefix, id));
      if (!ref.mounted()) co_return;
    }
    // Entries arise from true answers alone. An account with neither therefore has no entry after
    // a load, while setPreferences gives it an empty set.
    ContentPrefs state;
    const QString vod = QString::fromLatin1(kContentVodPrefix);
    const QString series = QString::fromLatin1(kContentSeriesPrefix);
    for (const QString& k : prefs->keys()) {
      if (k.startsWith(vod) && storedTrue(*prefs, k)) state[k.mid(vod.size())].insert(kContentVod);
      if (k.startsWith(series) && storedTrue(*prefs, k)) state[k.mid(series.size())].insert(kContentSeries);
    }
    if (!ref.mounted()) co_return;
    self->publish(std::move(state));
  } catch (const state::DisposedError&) {
    co_return;
  } catch (const std::exception& e) {
    qWarning("Film and series answers not loaded: %s", e.what());
  }
}

QCoro::Task<bool> ContentPrefsNotifier::hasBeenChecked(QString playlistId) {
  auto prefs = ref().read(state::preferencesProvider);
  co_return storedTrue(*prefs, key(kContentAskedPrefix, playlistId));
}

QCoro::Task<void> ContentPrefsNotifier::setPreferences(QString playlistId, bool hasVod, bool hasSeries) {
  // Copied into the coroutine because the notifier may be replaced while the writes are awaited;
  // state() and publish() come after the mounted() check.
  state::Ref self = ref();
  auto prefs = self.read(state::preferencesProvider);
  co_await prefs->setBool(key(kContentAskedPrefix, playlistId), true);
  co_await prefs->setBool(key(kContentVodPrefix, playlistId), hasVod);
  co_await prefs->setBool(key(kContentSeriesPrefix, playlistId), hasSeries);
  if (!self.mounted()) co_return;
  ContentPrefs next = state();
  std::set<QString> kinds;
  if (hasVod) kinds.insert(kContentVod);
  if (hasSeries) kinds.insert(kContentSeries);
  next[playlistId] = std::move(kinds);
  publish(std::move(next));
}

// The two answers stay in the preferences, so a later load still shows the sections known so far.
QCoro::Task<void> ContentPrefsNotifier::clearCheckedMark(QString playlistId) {
  auto prefs = ref().read(state::preferencesProvider);
  co_await prefs->remove(key(kContentAskedPrefix, playlistId));
}

const state::NotifierProvider<ContentPrefsNotifier> contentPrefsProvider{
    [](state::Ref ref) { return std::make_unique<ContentPrefsNotifier>(ref); }, "contentPrefs"};

QCoro::Task<void> probeVodAndSeries(state::Ref ref, std::shared_ptr<IptvPlaylist> playlist, bool force) {
  if (!playlist || playlist->type != IptvPlaylistType::xtream) co_return;
  if (!playlist->username || !playlist->password) throw ContentError("the account has no user name or password");
  auto* prefs = &ref.notifier(contentPrefsProvider);
  // With force the stored mark is not even read.
  if (!force && co_await prefs->hasBeenChecked(playlist->id)) co_return;
  if (!ref.mounted()) co_return;
  XtreamService xtream(ref.read(contentXtreamOptionsProvider));
  const auto vod = co_await xtream.hasVodContent(playlist->url, *playlist->username, *playlist->password);
  if (!ref.mounted()) co_return;
  const auto series = co_await xtream.hasSeriesContent(playlist->url, *playlist->username, *playlist->password);
  if (!ref.mounted()) co_return;
  // Fetched again after the requests, since the notifier may have been rebuilt in the meantime and
  // the earlier pointer would then dangle.
  prefs = &ref.notifier(contentPrefsProvider);
  // Both answers are needed: films found but series unanswered stores nothing new and leaves the
  // playlist unasked.
  if (!vod || !series) {
    co_await prefs->clearCheckedMark(playlist->id);
  } else {
    co_await prefs->setPreferences(playlist->id, *vod, *series);
  }
}

}  // namespace oskelu::core
