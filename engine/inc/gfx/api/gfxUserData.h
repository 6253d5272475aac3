#pragma once
// Data a scene object's owner attaches to it. Not reference counted: the
// object calls Release when it lets go of it (a new value, a new Init, End).

namespace qor {

class gfxUserData {
public:
    virtual ~gfxUserData() = default;
    virtual void Release() = 0;
};

} // namespace qor
