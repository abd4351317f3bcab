/*
 * Packs short strings one after another, each followed by a NUL, into shared blocks of 4000 UTF-16
 * units; make() gets room from space(), fills it, then commit() advances past it.
 */
#include "core/models/channel_text.h"

#include <algorithm>

namespace oskelu::core {

namespace {
constexpr qsizetype kBlockUnits = 4000;
constexpr qsizetype kLongest = 500;   // so that one string never wastes much of a block
} // namespace

char16_t* TextPack::space(qsizetype n) {
    if (n <= 0 || n > kLongest) {
        return nullptr;
    }
    // The extra unit is the NUL: with 3990 used, 9 units still fit and 10 start a new block.
    if (!block_.d_ptr() || used_ + n + 1 > kBlockUnits) {
        auto [header, data] = QTypedArrayData<char16_t>::allocate(kBlockUnits);
        if (!header) {
            return nullptr;
        }
        block_ = QString::DataPointer(header, data, 0);
        used_ = 0;
    }
    return block_.data() + used_;
}

QString TextPack::commit(char16_t* at, qsizetype n) {
    at[n] = u'\0';   // QString's data is read as terminated
    used_ += n + 1;
    // The QString built below adopts this reference; without it, a dying string would release
    // block_'s own hold.
    block_.d_ptr()->ref();
    return QString(QString::DataPointer(block_.d_ptr(), at, n));
}

QString TextPack::add(QString text) {
    const qsizetype n = text.size();
    if (n == 0 || n > kLongest) {
        return text;
    }
    return make(n, [&](char16_t* out) { std::copy_n(text.utf16(), n, out); });
}

QString TextPack::addAscii(std::string_view ascii) {
    return make(qsizetype(ascii.size()), [&](char16_t* out) {
        for (char c : ascii) {
            *out++ = char16_t(static_cast<unsigned char>(c));
        }
    });
}

} // namespace oskelu::core
