/*
 * Plays the calling side of an H.323 call for the tests. Call places the call and fills in the
 * token by which Hangup, Send, AskForVideo and TransmitChannel find it again, so Call comes first.
 * The stack's callbacks go through Note, which changes the public counters and lists under one
 * lock and wakes WaitUntil, where a test blocks until its condition holds. Miscellaneous commands
 * take a longer way: CreateConnection supplies a connection class that records them before the
 * base class handles them.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "h323/G7231Capability.h"
#include "h323/H263Capability.h"
#include "h323/H323Channel.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/H323ControlPDU.h"
#include "h323/RTPFrame.h"
#include "h245/CommandMessage.h"
#include "h245/MiscellaneousCommand.h"
#include "x691/Integer.h"
#include "testbed/common/Patience.h"
#include "testbed/h323peer/RtpPorts.h"

namespace conferencing::local::testing {

// The engine's side of the call to the conferencing application: the call
// stack with the relay's table (G.723.1 and H.263), placing the call as the
// engine does and keeping what happens to it and the media it receives.
class EngineCaller : public h323::H323EndPoint {
public:
    EngineCaller()
    {
        capabilities.SetCapability(0, 0, new h323::G7231Capability(1, false));
        capabilities.SetCapability(0, 1, new h323::H263Capability(0, 1, 0, 850));
        // A base of 0 leaves the inherited port range as it is. Otherwise the range ends six above
        // the base: 40000 gives 40000 to 40006.
        if (const std::uint16_t base = testbed::ReserveRtpPorts(); base != 0) {
            rtpPortBase = base;
            rtpPortMaximum = base + 6u;
        }
    }
    // Shutting down here, not in the base destructor, means the overrides, the lock and the lists
    // still exist while ShutDown runs.
    ~EngineCaller() override { ShutDown(); }

    // Calls "ip$127.0.0.1:<port>"; false when no call was placed.
    bool Call(std::uint32_t port)
    {
        return MakeCall(ctl::String("ip$127.0.0.1:" + std::to_string(port)), token) != nullptr;
    }
    void Hangup() { ClearCall(token, h323::eEndedByLocalUser); }

    void OnCallEstablished(h323::H323Connection& connection, const ctl::String& called) override
    {
        h323::H323EndPoint::OnCallEstablished(connection, called);
        Note([&] { ++established; });
    }
    void OnCallFinished(h323::H323Connection& connection, const ctl::String& called) override
    {
        h323::H323EndPoint::OnCallFinished(connection, called);
        Note([&] { reasons.push_back(connection.GetCallEndReason()); });
    }
    bool OnLogicalChannelOpened(h323::H323Connection& connection, h323::H323Channel& channel) override
    {
        const bool opened = h323::H323EndPoint::OnLogicalChannelOpened(connection, channel);
        // Counted whatever the base class answered; that answer still goes back to the stack.
        Note([&] { ++channels; });
        return opened;
    }
    void OnVoicePacket(h323::H323Connection&, h323::H323Channel&, rtp::RTPFrame& frame) override
    {
        // The packet is copied, so a test can look at it after the callback has returned and the
        // frame is gone.
        Note([&] { voice.emplace_back(frame.bytes, frame.bytes + frame.PacketSize()); });
    }
    void OnVideoPacket(h323::H323Connection&, h323::H323Channel&, rtp::RTPFrame& frame) override
    {
        Note([&] { video.emplace_back(frame.bytes, frame.bytes + frame.PacketSize()); });
    }

    // Keeps the miscellaneous commands the peer sends: the channel they name,
    // the alternative and, for a number, its value.
    struct Command {
        unsigned channel = 0;
        unsigned type = 0;
        // Stays -1 when the command's alternative carries no number.
        int value = -1;
    };

    h323::H323Connection* CreateConnection(std::uint32_t callReference, void*, h323::H323Transport*,
                                           h323::H323SignalPDU*) override
    {
        return new RecordingConnection(*this, callReference);
    }

    // Sends a miscellaneous command about the video this side receives: the
    // alternative, with a number for the ones that carry one.
    bool AskForVideo(unsigned type, int value = -1)
    {
        h323::H323Connection* connection = LookupAndLockConnection(token);
        if (connection == nullptr)
            return false;
        bool sent = false;
        if (const h323::H323Channel* channel = connection->FindChannel(2, true)) {
            h323::H323ControlPDU pdu;
            h245::MiscellaneousCommand& command = *pdu.BuildCommand(6).GetMiscellaneousCommand();
            command.logicalChannelNumber.SetValue(static_cast<int>(channel->GetNumber().GetNumber()));
            // The tag is set before GetObject, since it selects the alternative whose object is
            // then looked at. For an alternative without an Integer `value` is ignored; one with
            // it gets the number as given, even the default -1.
            command.type.SetTag(type, x691::DefaultTagClass);
            if (auto* number = dynamic_cast<x691::Integer*>(command.type.GetObject()))
                number->SetValue(value);
            sent = connection->WriteControlPDU(pdu);
        }
        // The lookup returned the connection locked; past the null check there is one way out,
        // through this Unlock.
        connection->Unlock();
        return sent;
    }

    // The number of the call's transmit channel of the session; 0 for none.
    unsigned TransmitChannel(unsigned session)
    {
        h323::H323Connection* connection = LookupAndLockConnection(token);
        if (connection == nullptr)
            return 0;
        unsigned number = 0;
        if (const h323::H323Channel* channel = connection->FindChannel(session, false))
            number = channel->GetNumber().GetNumber();
        connection->Unlock();
        return number;
    }

    // Writes the packet on the call's transmit channel of the session (1
    // voice, 2 video).
    bool Send(unsigned session, rtp::RTPFrame& frame)
    {
        h323::H323Connection* connection = LookupAndLockConnection(token);
        if (connection == nullptr)
            return false;
        bool sent = false;
        // Without a transmit channel of that session nothing is sent and the result is false.
        // Session 2 goes out as video, another number as voice.
        if (h323::H323Channel* channel = connection->FindChannel(session, false))
            sent = session == 2 ? SendVideoPacket(*channel, frame) : SendVoicePacket(*channel, frame);
        connection->Unlock();
        return sent;
    }

    // Tests the predicate at once and again after a Note, and on a timeout returns what it gives
    // then. The predicate runs with `lock_` held, so it may read the public fields but must not
    // call WaitUntil itself. The thread sleeps here without running Qt events.
    template <typename Predicate>
    bool WaitUntil(Predicate predicate)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, testbed::Patience, predicate);
    }

    ctl::String token;
    int established = 0;
    int channels = 0;
    std::vector<std::uint32_t> reasons;
    std::vector<std::vector<std::uint8_t>> voice;
    std::vector<std::vector<std::uint8_t>> video;
    std::vector<Command> commands;

private:
    class RecordingConnection : public h323::H323Connection {
    public:
        RecordingConnection(EngineCaller& caller, std::uint32_t callReference)
            : h323::H323Connection(caller, callReference, false, false), caller_(caller)
        {
        }
        bool OnH245_MiscellaneousCommand(const h245::MiscellaneousCommand& command) override
        {
            Command kept;
            kept.channel = command.logicalChannelNumber.GetUnsignedValue();
            kept.type = command.type.GetTagNumber();
            if (const auto* number = dynamic_cast<const x691::Integer*>(command.type.GetObject()))
                kept.value = number->GetValue();
            caller_.Note([&] { caller_.commands.push_back(kept); });
            return h323::H323Connection::OnH245_MiscellaneousCommand(command);
        }

    private:
        EngineCaller& caller_;
    };

    // Runs the change with `lock_` held, then wakes the waiters. The mutex is not recursive, so a
    // change must not call Note or WaitUntil. It has run by the time Note returns, so callers may
    // capture locals by reference.
    template <typename Change>
    void Note(Change change)
    {
        std::lock_guard guard(lock_);
        change();
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
};

}  // namespace conferencing::local::testing
