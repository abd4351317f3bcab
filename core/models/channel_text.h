#pragma once

#include <QString>
#include <QStringView>

#include <string_view>

namespace oskelu::core {

// Copies short strings into shared blocks of about 8 KB, so that a list of a
// million channels pays neither a heap allocation nor its header per field.
// What comes out are ordinary QStrings: each holds a reference to its block,
// and changing one copies it out of the block first. A block lives while any
// of its strings does, which is why blocks are small and long strings get
// their own allocation.
class TextPack {
public:
    TextPack() = default;
    TextPack(const TextPack&) = delete;
    TextPack& operator=(const TextPack&) = delete;

    // A string of n units that fill(char16_t*) writes in full.
    template <class Fill>
    QString make(qsizetype n, Fill&& fill) {
        if (char16_t* at = space(n)) {
            fill(at);
            return commit(at, n);
        }
        QString own(n, Qt::Uninitialized);
        fill(reinterpret_cast<char16_t*>(own.data()));
        return own;
    }

    // The same value, packed when short; empty and long strings come back as they are.
    QString add(QString text);
    // Bytes below 0x80 only.
    QString addAscii(std::string_view ascii);

private:
    char16_t* space(qsizetype n);
    QString commit(char16_t* at, qsizetype n);

    QString::DataPointer block_;
    qsizetype used_ = 0;
};

} // namespace oskelu::core
