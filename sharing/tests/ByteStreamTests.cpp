/*
 * Checks the protocol's byte streams, mostly against a MemoryTransport. Input tests deliver bytes
 * and read them back through InterfaceInStream; output tests look at the sizes and contents of the
 * sends. The zlib tests deflate into a MemoryOutStream and inflate the result, directly from the
 * transport's stream. Failures are compared by the code that ErrorOf returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>

#include "ProtocolDoubles.h"
#include "glimra/protocol/InterfaceInStream.h"
#include "glimra/protocol/InterfaceOutStream.h"
#include "glimra/protocol/MemoryOutStream.h"
#include "glimra/protocol/StreamWaitCallback.h"
#include "glimra/protocol/ZlibInStream.h"
#include "glimra/protocol/ZlibOutStream.h"
#include "glimra/testing/MemoryTransport.h"

namespace glimra {

using ::testing::ElementsAre;

namespace {

constexpr unsigned long kHandle = 3;

// The i / 251 term breaks the 256-byte cycle of i * 7: byte 0 is 0 but byte 256 is 1, so data
// misplaced by 256 bytes is noticed.
std::vector<uint8_t> Sequence(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

}  // namespace

TEST(InterfaceInStream, ReadsBigEndianFieldsAcrossArrivals)
{
    MemoryTransport transport;
    InterfaceInStream in(transport, kHandle);
    transport.Deliver(kHandle, Hex("ab 01"));
    EXPECT_EQ(in.ReadU8(), 0xab);
    EXPECT_EQ(in.Check(2, 1, false), 0u);  // one byte of the U16 is here, nothing more can come without waiting
    transport.Deliver(kHandle, Hex("02 fe dc ba 98"));
    EXPECT_EQ(in.ReadU16(), 0x0102);
    EXPECT_EQ(in.ReadU32(), 0xfedcba98u);
    // The position counts bytes consumed, 1 + 2 + 4, not bytes received.
    EXPECT_EQ(in.Position(), 7u);
    EXPECT_FALSE(in.DataAvailable());
}

TEST(InterfaceInStream, ItemOfBufferSizeFitsAndOneByteMoreIsRefused)
{
    MemoryTransport transport;
    InterfaceInStream in(transport, kHandle);
    transport.Deliver(kHandle, Sequence(8192));
    EXPECT_EQ(in.Check(8192, 1, true), 1u);
    // An item larger than the buffer could not be held whole however long the stream waited, so it
    // is refused at once.
    EXPECT_EQ(ErrorOf([&] { in.Check(8193, 1, true); }), 36106);
}

TEST(InterfaceInStream, LargeReadsBypassTheBufferAndKeepTheOrder)
{
    MemoryTransport transport;
    InterfaceInStream in(transport, kHandle);
    std::vector<uint8_t> data = Sequence(20000);
    transport.Deliver(kHandle, data);
    EXPECT_EQ(in.ReadU8(), data[0]);  // fills the buffer with the first 8192 bytes
    std::vector<uint8_t> read(data.size() - 1);
    // Of these 19999 bytes, 8191 are left in the buffer and 11808 are still in the transport; the
    // join between them must not show.
    in.ReadBytes(read.data(), read.size());
    EXPECT_TRUE(std::equal(read.begin(), read.end(), data.begin() + 1));
    EXPECT_EQ(in.Position(), data.size());
}

TEST(InterfaceInStream, InterruptedReceiveIsRepeatedAndOtherFailuresRaise43)
{
    MemoryTransport transport;
    InterfaceInStream in(transport, kHandle);
    transport.Deliver(kHandle, Hex("42"));
    // Two failures in a row show that the receive is repeated more than once; the byte stays
    // queued meanwhile.
    transport.FailReceives(2, EINTR);
    EXPECT_EQ(in.ReadU8(), 0x42);

    transport.Deliver(kHandle, Hex("43"));
    transport.FailReceives(1, ECONNRESET);
    EXPECT_EQ(ErrorOf([&] { in.ReadU8(); }), -43);
}

TEST(InterfaceInStream, WaitingReadOnAFinishedHandleRaises43InsteadOfReadingPastTheData)
{
    MemoryTransport transport;
    InterfaceInStream in(transport, kHandle);
    transport.Deliver(kHandle, Hex("00 00 00"));
    // Three of four bytes are there and the waiting receive then returns 0, which has to end the
    // read instead of repeating it.
    EXPECT_EQ(ErrorOf([&] { in.ReadU32(); }), -43);
}

TEST(InterfaceInStream, WaitCallbackRunsUntilBytesArrive)
{
    struct Arrival : StreamWaitCallback {
        MemoryTransport* transport;
        int calls = 0;
        bool WaitForData() override
        {
            // The first two calls bring nothing, so the stream must ask again until the third
            // delivers the byte.
            if (++calls == 3) transport->Deliver(kHandle, Hex("07"));
            return true;
        }
    };
    MemoryTransport transport;
    Arrival arrival;
    arrival.transport = &transport;
    InterfaceInStream in(transport, kHandle);
    in.SetWaitCallback(&arrival);
    EXPECT_EQ(in.Check(1, 1, false), 0u);  // no waiting, so no callback
    EXPECT_EQ(arrival.calls, 0);
    EXPECT_EQ(in.ReadU8(), 7);
    EXPECT_EQ(arrival.calls, 3);
}

TEST(InStream, ReadStringAcceptsLength65535AndRefuses65536BeforeReadingIt)
{
    MemoryTransport transport;
    InterfaceInStream in(transport, kHandle);
    // The length is four bytes, big-endian: 00 00 ff ff is 65535, and 00 01 00 00 below is 65536.
    transport.Deliver(kHandle, Concat(Hex("00 00 ff ff"), std::vector<uint8_t>(65535, 'a')));
    EXPECT_EQ(in.ReadString(), std::string(65535, 'a'));

    transport.Deliver(kHandle, Hex("00 01 00 00 99"));
    EXPECT_EQ(ErrorOf([&] { in.ReadString(); }), 38000);
    // The refused length has been consumed but nothing after it, so the next read gives the byte
    // that followed.
    EXPECT_EQ(in.ReadU8(), 0x99);
}

TEST(InterfaceOutStream, WritesBelow1024AreBufferedFrom1024TheyGoStraightOut)
{
    MemoryTransport transport;
    InterfaceOutStream out(transport, kHandle);
    std::vector<uint8_t> small = Sequence(1023), large = Sequence(1024);
    out.WriteU8(0x55);
    out.WriteBytes(small.data(), small.size());
    EXPECT_TRUE(transport.SendSizes().empty());
    out.WriteBytes(large.data(), large.size());
    // The buffered 1 + 1023 bytes must leave before the large block, or the order would break;
    // hence two sends of 1024.
    EXPECT_THAT(transport.SendSizes(), ElementsAre(1024u, 1024u));
    EXPECT_EQ(transport.TakeSent(kHandle), Concat(Concat(Hex("55"), small), large));
    EXPECT_EQ(out.Length(), 2048u);
}

TEST(InterfaceOutStream, FullBufferIsFlushedAndOversizedItemsRaise102)
{
    MemoryTransport transport;
    InterfaceOutStream out(transport, kHandle, 16);
    // Four values fill the 16 bytes, and the fifth forces the flush and stays in the buffer.
    for (uint32_t i = 0; i < 5; ++i) out.WriteU32(i);
    EXPECT_THAT(transport.SendSizes(), ElementsAre(16u));
    EXPECT_EQ(ErrorOf([&] { out.Check(17); }), 36102);
}

TEST(InterfaceOutStream, InterruptedSendIsRepeatedOtherFailuresRaise50AndDestructionFlushes)
{
    MemoryTransport transport;
    {
        InterfaceOutStream out(transport, kHandle);
        out.WriteU16(0x1234);
        transport.FailSends(1, EINTR);
        out.Flush();
        EXPECT_EQ(transport.TakeSent(kHandle), Hex("12 34"));

        out.WriteU8(1);
        transport.FailSends(1, EPIPE);
        EXPECT_EQ(ErrorOf([&] { out.Flush(); }), -50);
        // The byte whose flush failed is discarded, so the destructor at the end of this scope
        // sends just this one.
        out.WriteU8(2);
    }
    EXPECT_EQ(transport.TakeSent(kHandle), Hex("02"));
}

TEST(MemoryOutStream, GrowsAtLeastByDoublingAndEmptiesOnClear)
{
    MemoryOutStream out;
    std::vector<uint8_t> data = Sequence(3000);
    out.WriteBytes(data.data(), 1000);
    // The second write makes the buffer grow while it holds data, so the first 1000 bytes must
    // survive the move.
    out.WriteBytes(data.data() + 1000, 2000);
    ASSERT_EQ(out.Length(), 3000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.Data()));
    out.Clear();
    out.WriteU16(0xbeef);
    EXPECT_EQ(out.Length(), 2u);
    EXPECT_EQ(out.Data()[0], 0xbe);
}

TEST(ZlibStreams, DeflatedRectanglesInflateInOrderOnOneStream)
{
    MemoryOutStream compressed;
    ZlibOutStream deflater(&compressed);
    std::vector<uint8_t> first = Sequence(50000), second(3000, 0x11);
    deflater.WriteBytes(first.data(), first.size());
    deflater.Flush();
    // Marks where the first rectangle's compressed bytes end; the reading side needs this length
    // to stop there.
    size_t firstLength = compressed.Length();
    deflater.WriteBytes(second.data(), second.size());
    deflater.Flush();
    EXPECT_EQ(deflater.Length(), first.size() + second.size());

    MemoryTransport transport;
    transport.Deliver(kHandle, compressed.Data(), compressed.Length());
    InterfaceInStream in(transport, kHandle);
    ZlibInStream inflater;

    std::vector<uint8_t> out(first.size());
    inflater.SetSource(&in, firstLength);
    inflater.ReadBytes(out.data(), out.size());
    EXPECT_EQ(out, first);
    // Reset ends the rectangle but keeps the inflater's zlib state, which the second rectangle
    // needs since both were deflated as one stream.
    inflater.Reset();
    EXPECT_EQ(in.Position(), firstLength);

    out.resize(second.size());
    inflater.SetSource(&in, compressed.Length() - firstLength);
    inflater.ReadBytes(out.data(), out.size());
    EXPECT_EQ(out, second);
}

TEST(ZlibStreams, FlushWithNothingBufferedWritesNothing)
{
    MemoryOutStream compressed;
    ZlibOutStream deflater(&compressed);
    deflater.Flush();
    EXPECT_EQ(compressed.Length(), 0u);
    deflater.WriteU8(1);
    deflater.Flush();
    size_t length = compressed.Length();
    // A second flush with no new data must add no bytes, as after the empty flush at the start.
    deflater.Flush();
    EXPECT_EQ(compressed.Length(), length);
}

TEST(ZlibStreams, ResetConsumesTheUnreadRestSoTheNextMessageIsReadInPlace)
{
    MemoryOutStream compressed;
    ZlibOutStream deflater(&compressed);
    std::vector<uint8_t> data = Sequence(40000);
    deflater.WriteBytes(data.data(), data.size());
    deflater.Flush();

    MemoryTransport transport;
    transport.Deliver(kHandle, compressed.Data(), compressed.Length());
    transport.Deliver(kHandle, Hex("02"));  // the next message's type byte
    InterfaceInStream in(transport, kHandle);
    ZlibInStream inflater;
    inflater.SetSource(&in, compressed.Length());
    // One of 40000 bytes is read, so most of the compressed data is still unread when Reset has to
    // skip it.
    EXPECT_EQ(inflater.ReadU8(), data[0]);
    inflater.Reset();
    EXPECT_EQ(in.ReadU8(), 0x02);
}

TEST(ZlibStreams, ReadsWithoutSourceOrPastTheCompressedDataAndCorruptDataRaise)
{
    ZlibInStream inflater;
    EXPECT_EQ(ErrorOf([&] { inflater.ReadU8(); }), 36080);
    // One byte more than the 16384 an item may have; the deflater below has the same bound.
    EXPECT_EQ(ErrorOf([&] { inflater.Check(16385); }), 36078);

    MemoryOutStream compressed;
    ZlibOutStream deflater(&compressed);
    deflater.WriteU16(0xabcd);
    deflater.Flush();
    EXPECT_EQ(ErrorOf([&] { deflater.Check(16385); }), 36101);

    MemoryTransport transport;
    transport.Deliver(kHandle, compressed.Data(), compressed.Length());
    InterfaceInStream in(transport, kHandle);
    inflater.SetSource(&in, compressed.Length());
    EXPECT_EQ(inflater.ReadU16(), 0xabcd);
    // The two bytes were all the data, so this read runs out of compressed input within the given
    // length.
    EXPECT_EQ(ErrorOf([&] { inflater.ReadU8(); }), 36119);

    transport.Deliver(kHandle, Hex("ff ff ff ff"));
    ZlibInStream corrupt;
    // A fresh inflater expects a zlib header, and ff is not one: its low four bits name method 15,
    // where deflate is 8.
    corrupt.SetSource(&in, 4);
    EXPECT_EQ(ErrorOf([&] { corrupt.ReadU8(); }), 36119);
}

}  // namespace glimra
