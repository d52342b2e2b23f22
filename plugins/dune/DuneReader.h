// The reader of fendra_dune: one channel of a "DVSMEDIADATA" file, which
// holds four camera channels as a stream of "PH" records behind a 44-byte
// header. The byte layout lies in DuneReader.cpp, beside the code reading it.
#pragma once
#include <cstdint>
#include <memory>
#include "DuneSearchBytes.h"
#include "RecordingFile.h"
#include "RecordingReader.h"

class CFileDune : public CRecordingReader {
public:
    CFileDune();
    ~CFileDune() override;

    int Open(const char* path, int channel, const PasswordEntry* passwords, int count,
             int requirePassword) override;
    // The header and the last pictures (of a finished recording; an
    // unfinished one's chain gives its end): where the channel's recording
    // starts in the file, which only play needs, is not looked for. The
    // bytes read are held by the search's own reads (CDuneSearchBytes).
    int OpenForSearch(const char* path, int channel) override;
    int Close() override;
    int SeekBegin() override;
    int ReadFrame(FrameRecord* main, FrameRecord* aux) override;
    int SeekIFrame(int64_t timeUs, int unused) override;
    int BackwardIFrame(FrameRecord* main, FrameRecord* aux) override;
    int ForwardIFrame(FrameRecord* main, FrameRecord* aux) override;

    static constexpr int kHeaderSize = 44;
    static constexpr int kRecordHeaderSize = 16;
    static constexpr int kChainRecordSize = 28;
    static constexpr int32_t kFrameBufferSize = 512000;
    static constexpr uint32_t kMaxSeconds = 1024;

    // "PH" and a payload length 0 <= length < 512000.
    static bool IsFrameHeader(const uint8_t* record);
    // A video record's type as its picture says it (an IDR picture is a key
    // frame whatever the kind byte says, a predicted picture is none); where
    // the picture tells nothing, kind byte 1 is a key frame and every other
    // kind a predicted frame, so that only the defined frame types leave the
    // reader.
    static uint32_t FrameType(uint8_t kind, const uint8_t* picture, uint32_t length);
    // Seconds since 1970 taken as UTC, without a time-zone shift.
    static SYSTEMTIME SecondsToSystemTime(int64_t seconds);
    // Whether the last picture's time (times[0] of count, backwards from the
    // file's end) is borne out by the pictures in front of it however many
    // more of them are read: the i-th of them (i < kPicturesWeighed) lies at
    // most i + 3 of the least picture interval in front of it, closer than
    // any interval the pictures show lets PicturesBearOut weigh it, so that
    // LastCrediblePicture takes it. The four channels' pictures of one
    // moment mostly carry one time: the last two settle the end.
    static bool LastPictureBorneOut(const int64_t* times, size_t count);

private:
    int OpenFile(const char* path, int channel, bool forSearch);
    int ReadHeader();
    // The end time of an unfinished recording, from the chain of 'Z' records.
    uint32_t WalkChain(uint32_t start);
    bool ReadExact(void* buffer, size_t size);
    bool SeekTo(int64_t offset);
    size_t ReadAt(int64_t offset, uint8_t* out, size_t size);
    // The file's bytes, through the search's reads or play's blocks.
    size_t ReadFile(int64_t offset, uint8_t* out, size_t size);

    // Whether the record header read at offset starts a record the file bears
    // out: whole in the file, and followed by the next record (or the file's
    // end, or unwritten zeros), or else holding no record header in its payload.
    bool RecordAt(int64_t offset, const uint8_t* record);
    bool PayloadHoldsRecord(int64_t offset, uint32_t length);
    // The next record from the stream's position, passing over damaged or
    // foreign bytes; the stream then stands behind its 16-byte header.
    bool NextRecord(uint8_t* record, int64_t* offset);
    // The last video record (of the channel, or of any with -1) starting before `before`.
    bool FindPrevVideoRecord(int64_t before, int64_t* offset, int64_t* time, int channel = -1);
    // The time of the last picture the pictures in front of it bear out; false when none.
    bool FindLastPictureTime(int64_t* time);
    // The times and record offsets of up to count pictures of the channel
    // from `from` on, in file order (from its first key frame on with
    // fromKey); moves the stream.
    size_t ChannelPictures(int64_t from, bool fromKey, int64_t* times, int64_t* offsets, size_t count);
    // Where the channel's recording starts: the first picture, from its first
    // key frame on, whose time the pictures behind it bear out.
    void FindStartPicture();
    // The channel's last picture (key frame with keyOnly) whose record starts
    // before `before`; moves the stream.
    bool FindPrevChannelPicture(int64_t before, bool keyOnly, int64_t* offset, int64_t* time);
    // The time of the channel's last picture that the channel's pictures in
    // front of it bear out (its pictures may end after the last picture of
    // the file, another channel's, whose time its recorder took before);
    // found once, on the first seek that needs it.
    int64_t ChannelLastPictureTime();
    // The channel's first key frame whose record starts at or after `from`; moves the stream.
    bool FindChannelKeyFrom(int64_t from, int64_t* offset, int64_t* time);
    // Whether the channel's pictures on either side of the key frame whose
    // record starts at offset bear its time out (KeyTimeInLine: one timed out
    // of line, even within the recording, says nothing of where a seek's time
    // lies); moves the stream.
    bool KeyTimeInLineAt(int64_t offset, int64_t time);
    // Whether the video record whose header was read at offset holds a key
    // frame, as its picture says; moves the stream.
    bool KeyFrameAt(int64_t offset, const uint8_t* record);
    // Where a seek to the time lands (LandOnKeyFrame): the channel's last key
    // frame at or before it, or the first when none is, found from the key
    // frames near the time's share of the file; false when the channel has none.
    bool FindSeekKeyFrame(int64_t timeUs, int64_t* offset, int64_t* time);
    bool InRecording(int64_t timeUs) const;
    // Whether a picture's own time fits the recording (PictureTimeFits).
    bool TimeFits(int64_t timeUs) const;

    // The file, read at offsets through one block held in memory: the
    // searches step back and forth by a record's header and the bytes behind
    // it. position_ is where the next ReadExact reads ("the stream").
    CRecordingFile file_;
    CDuneSearchBytes searchBytes_;
    bool search_ = false;                   // opened for the search: its reads go through searchBytes_
    int64_t position_ = 0;
    int64_t fileSize_ = 0;
    std::unique_ptr<uint8_t[]> frame_;      // play's, made at its first open
    std::unique_ptr<uint8_t[]> scan_;       // blocks of the searches for records (and two bytes more)
    int32_t channel_ = 0;
    int64_t lastVideoTime_ = 0;             // delivered or landed on: a picture whose time does not fit takes it
    int64_t lastPictureTime_ = 0;           // of any channel, 0 when none: seeks reach up to it
    int64_t channelLastPicture_ = INT64_MIN;    // ChannelLastPictureTime, INT64_MIN until found
    int64_t startOffset_ = 0;               // the record of the picture the channel's recording starts with
};
