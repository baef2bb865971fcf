#pragma once
// Reordering a list of owned records in place.

#include <utility>
#include <vector>

namespace dorvex::detail {
// Moves the elements into the order given (order[k] = old index of new element k).
template <class T>
bool ApplyOrder(std::vector<T>& items, const std::vector<int>& order)
{
    const size_t n = items.size();
    if (order.size() != n)
        return false;
    std::vector<char> seen(n, 0);
    for (int i : order) {
        if (i < 0 || size_t(i) >= n || seen[size_t(i)])
            return false;
        seen[size_t(i)] = 1;
    }
    std::vector<T> moved;
    moved.reserve(n);
    for (int i : order)
        moved.push_back(std::move(items[size_t(i)]));
    items.swap(moved);
    return true;
}
}  // namespace dorvex::detail
