// The engine listener handle.
#include "vyn/net/vynNetListener.h"

namespace qor {

// Wraps a counted listener in a handle that adds a reference when it is made or copied and gives
// it back on Reset or destruction. Queries go straight to the listener; an empty handle answers
// port 0 and null statistics.
vynNetListener::vynNetListener(vyn::INetListener* listener) : mListener(listener)
{
    if (mListener) mListener->AddRef();
}

vynNetListener::vynNetListener(const vynNetListener& other) : vynNetListener(other.mListener) {}

vynNetListener& vynNetListener::operator=(const vynNetListener& other)
{
    // The new reference comes first: on self-assignment with a count of 1 it goes to 2 and back to
    // 1, never to 0.
    if (other.mListener) other.mListener->AddRef();
    vyn::INetListener* old = mListener;
    mListener = other.mListener;
    if (old) old->Release();
    return *this;
}

vynNetListener::~vynNetListener() { Reset(); }

void vynNetListener::Reset()
{
    vyn::INetListener* old = mListener;
    mListener = nullptr;
    if (old) old->Release();
}

std::uint16_t vynNetListener::GetPort() const { return mListener ? mListener->GetPort() : 0; }

const vynNetStats* vynNetListener::GetStats() const { return mListener ? mListener->GetStats() : nullptr; }

void vynNetListener::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    if (mListener) mListener->SetDrawTraza(sent, received);
}

} // namespace qor
