#pragma once
// The store's console diagnostics ("Recovering corrupted box." and the like).
// Tests replace the sink to see what was printed.
#include <QString>
#include <functional>

namespace oskelu::store {

using LogSink = std::function<void(const QString&)>;
void storeLog(const QString& line);
// Installs a sink and returns the previous one; an empty sink restores the console.
LogSink setStoreLogSink(LogSink sink);

}  // namespace oskelu::store
