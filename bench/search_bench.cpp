// Global search as the user types: 100,000 channel names and 20,000 film names (Latin
// with accents, Cyrillic, Japanese), folded once, then searched keystroke by keystroke.
// Prints the time of the load and of every keystroke; the frame budget is 16 ms.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "features/search/search_index.h"

using oskelu::features::SearchIndex;

namespace {

std::vector<QString> makeNames(int n, unsigned seed) {
  const QStringList words = {"Sport",  "News",    "Café",   "Música", "Cinéma", "Kids",   "Документальный",
                             "Новости", "ニュース", "映画",    "Drama",  "Öffentlich", "Señal", "World",
                             "Premier", "Arena",   "Ελλάδα",  "HD",     "Live",   "Classic"};
  std::mt19937 rng(seed);
  std::vector<QString> names;
  names.reserve(n);
  for (int i = 0; i < n; ++i) {
    QString name = words[rng() % words.size()] + ' ' + words[rng() % words.size()];
    name += ' ' + QString::number(i);
    names.push_back(name);
  }
  return names;
}

double ms(qint64 ns) { return ns / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const auto channels = makeNames(100000, 1);
  const auto films = makeNames(20000, 2);

  SearchIndex index;
  QElapsedTimer t;
  t.start();
  index.setNames(SearchIndex::Channels, channels);
  index.setNames(SearchIndex::Films, films);
  std::printf("load: folding 120,000 names took %.1f ms\n", ms(t.nsecsElapsed()));

  // Words typed letter by letter, then deleted back; the first keystroke of each word is
  // reported apart (it searches every name).
  const QStringList typed = {"premier arena", "cinema", "новости", "ニュース", "musica 19", "öffentlich"};
  std::vector<double> later;
  for (const QString& word : typed) {
    QString line;
    for (int i = 1; i <= word.size(); ++i) {
      const QString q = word.left(i);
      t.restart();
      index.search(q);
      const double took = ms(t.nsecsElapsed());
      if (i == 1)
        std::printf("first keystroke of \"%s\": %.2f ms\n", qPrintable(word), took);
      else
        later.push_back(took);
      line += QStringLiteral(" %1").arg(took, 0, 'f', 2);
    }
    for (int i = word.size() - 1; i >= 1; --i) {
      t.restart();
      index.search(word.left(i));
      later.push_back(ms(t.nsecsElapsed()));
    }
    std::printf("  \"%s\" typed: hits %zu + %zu; ms per keystroke:%s\n", qPrintable(word),
                index.hits(SearchIndex::Channels).size(), index.hits(SearchIndex::Films).size(), qPrintable(line));
  }
  std::sort(later.begin(), later.end());
  std::printf("keystrokes after the first: %zu, median %.2f ms, 95th percentile %.2f ms, worst %.2f ms (budget 16 ms)\n",
              later.size(), later[later.size() / 2], later[later.size() * 95 / 100], later.back());
  return later.back() <= 16.0 ? 0 : 1;
}
