#pragma once
// The live objects of one kind. A camera, a light or a view that goes asks the set of the
// kind that may point at it, and each holder drops its link: the target's going reaches every
// holder, whoever owns the holder and whichever list it is in.

#include <algorithm>
#include <mutex>
#include <vector>

// The library's own: not exported.
template <class T>
class __attribute__((visibility("hidden"))) KytLiveSet {
public:
    static void Add(T* item)
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        Items().push_back(item);
    }
    static void Remove(T* item)
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        std::vector<T*>& items = Items();
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
    }
    // Calls visit(item) for each live item; visit must not make or free items of the kind.
    template <class Visit>
    static void ForEach(Visit visit)
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        for (T* item : Items())
            visit(item);
    }
    // The first live item that `match` accepts, or null.
    template <class Match>
    static T* Find(Match match)
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        for (T* item : Items())
            if (match(item))
                return item;
        return nullptr;
    }

private:
    // Never destroyed: an object of the kind may outlive the library's statics.
    static std::vector<T*>& Items()
    {
        static auto* items = new std::vector<T*>();
        return *items;
    }
    static std::recursive_mutex& Lock()
    {
        static auto* lock = new std::recursive_mutex();
        return *lock;
    }
};
