/*
 * Holds two or three values by copy and defines no ordering, so sorting pairs needs a comparator
 * such as TSortFirst.
 */
#pragma once
// Plain pairs and triples, members in declaration order.

namespace qor::dtl {

template <class F, class S> struct pair {
    F first;
    S second;

    pair() : first(), second() {}
    pair(const F& f, const S& s) : first(f), second(s) {}
    // Implicit, so map::insert, which takes a pair<const K, V>, also accepts a pair<K, V>.
    template <class F2, class S2> pair(const pair<F2, S2>& other) : first(other.first), second(other.second) {}

    friend bool operator==(const pair& a, const pair& b) { return a.first == b.first && a.second == b.second; }
};

template <class F, class S, class T> struct triad {
    F first;
    S second;
    T third;

    // As in pair, the empty initialisers set plain numbers to zero and pointers to null.
    triad() : first(), second(), third() {}
    triad(const F& f, const S& s, const T& t) : first(f), second(s), third(t) {}
};

} // namespace qor::dtl
