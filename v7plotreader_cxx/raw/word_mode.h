#pragma once
// What a family's words are (found once, when the reader is built) and which words the reads hand
// over. The width handed over is the one setting that changes, and only through WordWidthScope,
// so every read asks the same two places.

// The words a family stores.
struct FamilyWords {
    int wordFactor = 1;  // file bytes per byte of the 4-byte-word view: 1 or 2
    int byteSwap = 0;    // 0 machine order; 1 each 4-byte word reversed; 2 each half of an 8-byte word
    int wordKind = 0;    // 0 4-byte IEEE; 1 8-byte Cray; 2 8-byte IEEE
    int wordOrder = 0;   // 8-byte IEEE: 0 high half first, 1 low half first
    int isTolvex = 0;    // integer words stored as floats

    bool Is64Bit() const { return wordFactor == 2; }
    bool operator==(const FamilyWords& o) const {
        return wordFactor == o.wordFactor && byteSwap == o.byteSwap && wordKind == o.wordKind &&
               wordOrder == o.wordOrder && isTolvex == o.isTolvex;
    }
};

// At width 4 the reads convert the stored words into 4-byte words in machine order; at width 8
// they hand over the stored words as they stand. A reader built to answer 8-byte values hands
// over the stored words at either width (its items put them in machine form); the width still
// tells its items how wide the values they answer are.
class WordMode {
public:
    const FamilyWords& Words() const { return words_; }
    int Width() const { return width_; }
    bool HandsStoredWords() const { return storedWords_; }
    // Whether a read converts what it reads, and how.
    bool Converts() const { return width_ == 4 && !storedWords_ && (words_.byteSwap != 0 || words_.wordKind != 0); }
    int ReadByteSwap() const { return Converts() ? words_.byteSwap : 0; }
    int ReadWordKind() const { return Converts() ? words_.wordKind : 0; }

private:
    friend class V7plotReaderImpRaw;
    friend class V7plotReaderImpRawDouble;
    friend class WordWidthScope;
    FamilyWords words_;
    int width_ = 4;
    bool storedWords_ = false;
};

// Holds the width handed over for one scope and puts back the one before on every way out.
class WordWidthScope {
public:
    WordWidthScope(WordMode& mode, int width) : mode_(mode), was_(mode.width_) { mode.width_ = width; }
    ~WordWidthScope() { mode_.width_ = was_; }
    WordWidthScope(const WordWidthScope&) = delete;
    WordWidthScope& operator=(const WordWidthScope&) = delete;

private:
    WordMode& mode_;
    int was_;
};
