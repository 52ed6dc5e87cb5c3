#pragma once
// The relay's wire formats: JSON control envelopes and binary packets, and
// the readers of their payloads.

#include "app/protocol/big_endian.h"
#include "app/protocol/binary_packet.h"
#include "app/protocol/clipboard_messages.h"
#include "app/protocol/control_envelope.h"
#include "app/protocol/file_id.h"
#include "app/protocol/file_messages.h"
#include "app/protocol/incoming_packet.h"
#include "app/protocol/input_record.h"
#include "app/protocol/json.h"
#include "app/protocol/json_members.h"
#include "app/protocol/json_text.h"
#include "app/protocol/packet_kind.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/protocol_exception.h"
#include "app/protocol/session_messages.h"
#include "app/protocol/stream_settings.h"
#include "app/protocol/unicode_text.h"
