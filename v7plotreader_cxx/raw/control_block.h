#pragma once
// The steps that decode a mesh's control block, in the order ReadControlBlock takes them. Each
// reads what it needs through the cursor on the member and sets the reader's members it decodes.

#include <cstdint>

class V7plotReaderImpRaw;

namespace v7raw {

class MemberCursor;

// The first 10 words as read (before integers stored as floats are made integers) and as stored
// (while the read converts), for the title.
struct StoredTitle {
    int32_t read[10];
    unsigned char stored[40];
};

// The 64 control words, with the title kept aside; answers the bytes read (short at a member's end).
int64_t ReadControlWords(V7plotReaderImpRaw& r, MemberCursor& c, int32_t* w, StoredTitle& title);
int64_t ReadExtraControlWords(V7plotReaderImpRaw& r, MemberCursor& c, int32_t numExtra);
void NoteRawDisplacements(V7plotReaderImpRaw& r, int32_t* w);
void DecodeTitle(V7plotReaderImpRaw& r, int32_t* w, const StoredTitle& title);
void ReadHigherOrderSolids(V7plotReaderImpRaw& r, MemberCursor& c, int32_t* w);
bool DecodeShellFlags(V7plotReaderImpRaw& r, int32_t* w);
void DecodeDimensionAndDeletion(V7plotReaderImpRaw& r, int32_t* w);
void ReadMaterialTypes(V7plotReaderImpRaw& r, MemberCursor& c);
void ReadAleMaterialIds(V7plotReaderImpRaw& r, MemberCursor& c, const int32_t* w);
bool DetectInterfaceFile(V7plotReaderImpRaw& r, int32_t* w, bool flagsAllZero);
void ReadSphWords(V7plotReaderImpRaw& r, MemberCursor& c, const int32_t* w, bool anyRange);
void DecodeTimeHistoryWords(V7plotReaderImpRaw& r, int32_t* w);
void ReserveIdRanges(V7plotReaderImpRaw& r, MemberCursor& c, const int32_t* w);
void DecodeSolidPoints(V7plotReaderImpRaw& r, const int32_t* w);
void DecodeParticleCode(V7plotReaderImpRaw& r, const int32_t* w);

}  // namespace v7raw
