// Compile-time checks of the host records' layout. The host reads and writes
// these records in place, so every field must sit where the host's own copy
// of the declaration puts it: in the order given, each at the next offset of
// its natural alignment. On 32-bit targets no record has any padding.
#include "Tovrena_QX_Series.h"

#include <cstddef>
#include <type_traits>

namespace {

// Offset the next field takes after a field ending at `end`.
constexpr std::size_t next(std::size_t end, std::size_t align) { return (end + align - 1) / align * align; }

// Compares a field's real offset with the one computed from the field before it, so swapping two
// int fields fails the build although the record's size stays the same. In AddrInfo on x86-64
// hostByte3 ends at 12 and hostText2 needs alignment 8: next(12, 8) = 19 / 8 * 8 = 16, which
// leaves 4 bytes of padding.
#define QX_FOLLOWS(Type, field, prev)                                                            \
    static_assert(offsetof(Type, field) ==                                                       \
                      next(offsetof(Type, prev) + sizeof(Type::prev), alignof(decltype(Type::field))), \
                  #Type "::" #field " must directly follow " #prev)

// offsetof is unconditionally supported only for standard-layout types; a virtual function or
// fields of mixed access would take a record out of that class.
static_assert(std::is_standard_layout<VarInfo>::value, "VarInfo is read in place by the host");
static_assert(std::is_standard_layout<ComInfo>::value, "ComInfo is read in place by the host");
static_assert(std::is_standard_layout<AddrInfo>::value, "AddrInfo is read in place by the host");
static_assert(std::is_standard_layout<RequestFrame>::value, "RequestFrame is read in place by the host");
static_assert(sizeof(int) == 4, "every numeric field is a 32-bit integer");
// Holds for Qt 4 and Qt 5, whose strings are a single pointer to shared data; Qt 6's hold three
// words and would stop the build here.
static_assert(sizeof(QString) == sizeof(void*) && sizeof(QByteArray) == sizeof(void*),
              "QString and QByteArray are one pointer-sized handle each");

// Anchors the chain: with category at 0 and each later field tied to the one before it, every
// offset in the record is fixed.
static_assert(offsetof(VarInfo, category) == 0, "VarInfo starts with category");
QX_FOLLOWS(VarInfo, itemId, category);
QX_FOLLOWS(VarInfo, access, itemId);
QX_FOLLOWS(VarInfo, comRef1, access);
QX_FOLLOWS(VarInfo, comRef2, comRef1);
QX_FOLLOWS(VarInfo, hostWord1, comRef2);
QX_FOLLOWS(VarInfo, areaName, hostWord1);
QX_FOLLOWS(VarInfo, auxText, areaName);
QX_FOLLOWS(VarInfo, hostWord2, auxText);
QX_FOLLOWS(VarInfo, startAddress, hostWord2);
QX_FOLLOWS(VarInfo, station, startAddress);
QX_FOLLOWS(VarInfo, count, station);
QX_FOLLOWS(VarInfo, zeroWord1, count);
QX_FOLLOWS(VarInfo, zeroWord2, zeroWord1);
QX_FOLLOWS(VarInfo, data, zeroWord2);
// C++ pads a record's end so that arrays stay aligned, hence the rounding. On x86-64 data ends at
// 64 + 8 = 72, already a multiple of 8.
static_assert(sizeof(VarInfo) == next(offsetof(VarInfo, data) + sizeof(QByteArray), alignof(VarInfo)),
              "VarInfo ends with data");

static_assert(offsetof(ComInfo, host1) == 0, "ComInfo starts with its host fields");
QX_FOLLOWS(ComInfo, host2, host1);
QX_FOLLOWS(ComInfo, host3, host2);
QX_FOLLOWS(ComInfo, host4, host3);
QX_FOLLOWS(ComInfo, blockSize, host4);
QX_FOLLOWS(ComInfo, host6, blockSize);
QX_FOLLOWS(ComInfo, defaultStation, host6);
QX_FOLLOWS(ComInfo, retryLimit, defaultStation);
QX_FOLLOWS(ComInfo, retryCount, retryLimit);
QX_FOLLOWS(ComInfo, multiStation, retryCount);
QX_FOLLOWS(ComInfo, hostState1, multiStation);
QX_FOLLOWS(ComInfo, framesTotal, hostState1);
QX_FOLLOWS(ComInfo, framesDone, framesTotal);
QX_FOLLOWS(ComInfo, hostState2, framesDone);
QX_FOLLOWS(ComInfo, comRef1, hostState2);
QX_FOLLOWS(ComInfo, comRef2, comRef1);
QX_FOLLOWS(ComInfo, runMode, comRef2);
QX_FOLLOWS(ComInfo, cycleDone, runMode);
QX_FOLLOWS(ComInfo, hostHandle, cycleDone);
// hostHandle has to be a 32-bit word on 64-bit targets too: it starts at 18 * 4 = 72, and a
// pointer there would make the record 80 bytes instead of 76.
static_assert(sizeof(ComInfo) == 19 * 4, "ComInfo is 19 consecutive 32-bit words");

static_assert(offsetof(AddrInfo, hostText1) == 0, "AddrInfo starts with hostText1");
// The three host bytes and station take one byte each and fill a single 32-bit word, bytes 4 to 7
// on i386; station is narrower here than in VarInfo.
QX_FOLLOWS(AddrInfo, hostByte1, hostText1);
QX_FOLLOWS(AddrInfo, hostByte2, hostByte1);
QX_FOLLOWS(AddrInfo, station, hostByte2);
QX_FOLLOWS(AddrInfo, hostByte3, station);
QX_FOLLOWS(AddrInfo, hostText2, hostByte3);
QX_FOLLOWS(AddrInfo, auxText, hostText2);
QX_FOLLOWS(AddrInfo, areaName, auxText);
QX_FOLLOWS(AddrInfo, count, areaName);
QX_FOLLOWS(AddrInfo, hostNumber, count);
QX_FOLLOWS(AddrInfo, startAddress, hostNumber);
static_assert(sizeof(AddrInfo) == next(offsetof(AddrInfo, startAddress) + 4, alignof(AddrInfo)),
              "AddrInfo ends with startAddress");

static_assert(offsetof(RequestFrame, requestBytes) == 0, "RequestFrame starts with requestBytes");
QX_FOLLOWS(RequestFrame, requestLength, requestBytes);
QX_FOLLOWS(RequestFrame, replyLength, requestLength);
QX_FOLLOWS(RequestFrame, replyDataOffset, replyLength);
QX_FOLLOWS(RequestFrame, replyDataBytes, replyDataOffset);
QX_FOLLOWS(RequestFrame, varInfo, replyDataBytes);
QX_FOLLOWS(RequestFrame, reserved1, varInfo);
QX_FOLLOWS(RequestFrame, reserved2, reserved1);
QX_FOLLOWS(RequestFrame, reserved3, reserved2);
static_assert(sizeof(RequestFrame) == next(offsetof(RequestFrame, reserved3) + 4, alignof(RequestFrame)),
              "RequestFrame ends with reserved3");

#if defined(__i386__) || defined(_M_IX86)
// The host's own target: the exact numbers it was built with.
static_assert(sizeof(VarInfo) == 60, "VarInfo is 60 bytes on i386");
// requestBytes takes 4 bytes and the four ints after it 16, which puts varInfo at 20; 20 + 60 + 3
// * 4 = 92.
static_assert(sizeof(RequestFrame) == 92, "RequestFrame is 92 bytes on i386");
static_assert(offsetof(RequestFrame, varInfo) == 20, "RequestFrame::varInfo is at 20 on i386");
static_assert(sizeof(AddrInfo) == 32, "AddrInfo is 32 bytes on i386");
static_assert(offsetof(AddrInfo, areaName) == 16, "AddrInfo::areaName is at 16 on i386");
static_assert(offsetof(AddrInfo, startAddress) == 28, "AddrInfo::startAddress is at 28 on i386");
#elif defined(__x86_64__)
// VarInfo's three handles grow by 4 bytes each: 60 + 12 = 72. RequestFrame's fields end at 8 + 16
// + 72 + 12 = 108 and AddrInfo's at 48 + 4 = 52, which alignment to 8 rounds up to 112 and 56.
static_assert(sizeof(VarInfo) == 72 && sizeof(RequestFrame) == 112 && sizeof(AddrInfo) == 56,
              "record sizes on x86-64");
#endif

#undef QX_FOLLOWS

} // namespace
