#pragma once
// Lists compared as standard vectors in test expectations. Qt's own list comparison hands
// memcmp a null pointer when an emptied list meets one that never held anything (a
// default or empty-braced list), which the undefined-behaviour sanitizer stops at; the
// vector keeps the same printed values when an expectation fails.
#include <vector>

#include <QList>

template <typename T>
std::vector<T> AsVector(const QList<T>& list) {
    return std::vector<T>(list.cbegin(), list.cend());
}
