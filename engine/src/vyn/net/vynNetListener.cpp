// The engine listener handle and the listener factory seam.
#include "vyn/net/vynNetListener.h"

namespace qor {

vynNetListener::vynNetListener(vyn::CNetListener* listener) : mListener(listener)
{
    if (mListener) mListener->AddRef();
}

vynNetListener::vynNetListener(const vynNetListener& other) : vynNetListener(other.mListener) {}

vynNetListener& vynNetListener::operator=(const vynNetListener& other)
{
    if (other.mListener) other.mListener->AddRef();
    vyn::CNetListener* old = mListener;
    mListener = other.mListener;
    if (old) old->Release();
    return *this;
}

vynNetListener::~vynNetListener() { Reset(); }

void vynNetListener::Reset()
{
    vyn::CNetListener* old = mListener;
    mListener = nullptr;
    if (old) old->Release();
}

std::uint16_t vynNetListener::GetPort() const { return mListener ? mListener->GetPort() : 0; }

const vynNetStats* vynNetListener::GetStats() const { return mListener ? mListener->GetStats() : nullptr; }

void vynNetListener::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    if (mListener) mListener->SetDrawTraza(sent, received);
}

namespace vyn {

bool NetListenerCreateSeam(vynNetListener& out, std::uint16_t, const vynNetListener::TDelegate&)
{
    out.Reset();
    return false;
}

} // namespace vyn

TNetListenerFactory gNetListenerFactory = &vyn::NetListenerCreateSeam;

bool vynNetListener_Create(vynNetListener& out, std::uint16_t port, const vynNetListener::TDelegate& observer)
{
    out.Reset();
    if (!gNetListenerFactory || !gNetListenerFactory(out, port, observer)) {
        out.Reset();
        return false;
    }
    return out.IsOk();
}

} // namespace qor
