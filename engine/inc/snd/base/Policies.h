#pragma once
// What a play does when its channel or its player is busy. The handles
// (snd/sndHandles.h) offer them as sndChannel::EChannelPolicy and
// sndPlayer::EPlayerPolicy; the channels and players below the handles take
// them from here.

namespace qor::snd {

// A play on a channel that plays already.
enum EChannelPolicy {
    ePolicyQueue = 0,           // behind everything queued
    ePolicyReset = 1,           // stop and drop everything first
    ePolicyRefuseIfPlaying = 2, // nothing while a sound plays
};

// A play on a player none of whose channels is free in time.
enum EPlayerPolicy {
    ePolicyDrop = 0, // play nothing
    ePolicyCut = 1,  // reset the least busy channel
};

} // namespace qor::snd
