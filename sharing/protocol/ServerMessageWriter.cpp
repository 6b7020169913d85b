/*
 * Writes the sharer's opening message and brackets others: StartMessage puts out the type byte,
 * EndMessage flushes the stream.
 */
#include "protocol/ServerMessageWriter.h"

#include "protocol/OutStream.h"
#include "protocol/ProtocolParams.h"

ServerMessageWriter::ServerMessageWriter(ProtocolParams& params, OutStream& out) : params_(params), out_(&out) {}

void ServerMessageWriter::WriteServerInit()
{
    out_->WriteU16(static_cast<uint16_t>(params_.width));
    out_->WriteU16(static_cast<uint16_t>(params_.height));
    params_.pixelFormat.Write(*out_);
    // The name travels as a 32-bit byte count and then its bytes, without a terminator.
    out_->WriteU32(static_cast<uint32_t>(params_.name.size()));
    out_->WriteBytes(params_.name.data(), params_.name.size());
    EndMessage();
}

void ServerMessageWriter::StartMessage(uint8_t type)
{
    out_->WriteU8(type);
}

void ServerMessageWriter::EndMessage()
{
    out_->Flush();
}
