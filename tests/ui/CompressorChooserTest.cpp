/*
 * Drives the compressor chooser and its catalog from a stored record to the dialog and back.
 * CompressorCatalog turns a CompressorChoice into a CompressorOptions record with store() and
 * reads it again with choiceOf(), while chooseCompressor() opens the dialog on such a record and
 * hands it to a callback that plays the user. The dialog code returned by that callback decides
 * between Confirmed and Cancelled; a record that cannot be used yields Fault before the callback
 * runs. The acceptance tests build CompressorChooser directly, because they need to look at the
 * dialog after accept() has refused.
 */
#include "ui/CompressorChooser.h"

#include "app/AppSettings.h"
#include "app/ProfileStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

using namespace vistrel;

namespace {

// Joins the hex of toBytes() with the contents of the format and parms blocks, so that one string
// comparison before and after a call covers both blocks as well.
std::string bytesOf(const CompressorOptions& o) {
    const auto b = o.toBytes();
    return AppSettings::encodeHex(b.data(), int(b.size())) + "|" + std::string(o.format.begin(), o.format.end()) + "|" +
           std::string(o.parms.begin(), o.parms.end());
}

// Builds a record through the catalog, with no key frame interval, no data rate and a quality of
// -1. store() takes the option text unchecked: "preset=notapreset" goes in here and is refused
// only when the chooser opens on the record.
CompressorOptions stored(const std::string& encoder, const std::string& options) {
    CompressorOptions o;
    CompressorCatalog::store(CompressorChoice{encoder, 0, 0, -1, options}, o);
    return o;
}

}  // namespace

TEST(CompressorCatalog, ListsFullFramesFirstThenSoftwareEncodersThatFitAvi) {
    const auto& entries = CompressorCatalog::entries();
    // Has to stop the test on failure, since entry 0 is read next without another check.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "");
    EXPECT_EQ(entries[0].description, "Full Frames (Uncompressed)");
    EXPECT_EQ(entries[0].fourcc, fourCC("DIB "));
    std::map<std::string, uint32_t> byName;
    // Starts at 1 because entry 0 is full frames, whose name is empty. The at() calls below throw
    // for an encoder that is not listed, which fails the test instead of adding a zero entry as
    // operator[] would.
    for (size_t i = 1; i < entries.size(); ++i) byName[entries[i].name] = entries[i].fourcc;
    EXPECT_EQ(byName.at("mjpeg"), fourCC("MJPG"));
    EXPECT_EQ(byName.at("libx264"), fourCC("H264"));
    // Not writable into AVI, raw (that is full frames), or hardware that is not there.
    for (const char* absent : {"rawvideo", "mjpeg_vaapi", "mpeg4_v4l2m2m", "libvorbis", "png_nonexistent"})
        EXPECT_EQ(byName.count(absent), 0u) << absent;
}

TEST(CompressorChooser, ConfirmedChoiceIsStoredAsTheRecordNamesIt) {
    CompressorOptions options;
    // The callback takes the place of the user. It returns c.result() after accept(), so if the
    // chooser refused the choice, the outcome would not be Confirmed.
    const ChooserOutcome outcome = chooseCompressor(320, 240, 24, options, nullptr, [](CompressorChooser& c) {
        EXPECT_EQ(c.encoderList()->currentIndex(), 0);  // a fresh record starts on full frames
        EXPECT_FALSE(c.optionField()->isEnabled());
        EXPECT_TRUE(c.selectEncoder("libx264"));
        EXPECT_TRUE(c.optionField()->isEnabled());
        c.keyFrameBox()->setChecked(true);
        c.keyFrameField()->setValue(12);
        c.dataRateBox()->setChecked(true);
        c.dataRateField()->setValue(100);
        // The blanks around the text are deliberate: the parms block checked below must hold it
        // without them.
        c.optionField()->setText(" preset=fast:crf=20 ");
        c.accept();
        return c.result();
    });
    EXPECT_EQ(outcome, ChooserOutcome::Confirmed);
    EXPECT_EQ(options.streamType, fourCC("vids"));
    EXPECT_EQ(options.codecFourcc, fourCC("H264"));
    EXPECT_EQ(options.keyFrameEvery, 12u);
    // The field counts in units of 1024 bytes: 100 entered gives 100 * 1024 = 102400.
    EXPECT_EQ(options.bytesPerSecond, 102400u);
    EXPECT_EQ(options.quality, CompressorCatalog::kQualityDefault);
    // An exact comparison, so a further flag fails as well as a missing one. The key frame and
    // data rate flags go with the two boxes ticked above.
    EXPECT_EQ(options.flags,
              CompressorCatalog::kFlagValid | CompressorCatalog::kFlagKeyFrames | CompressorCatalog::kFlagDataRate);
    EXPECT_EQ(std::string(options.format.begin(), options.format.end()), "libx264");
    // The length of "libx264" without a terminating zero.
    EXPECT_EQ(options.formatSize, 7u);
    // Only its being nonzero matters: a slot of 0 goes with an absent block, as the full frames
    // test expects.
    EXPECT_NE(options.formatSlot, 0u);
    EXPECT_EQ(std::string(options.parms.begin(), options.parms.end()), "preset=fast:crf=20");

    // The next opening starts from what was stored.
    chooseCompressor(320, 240, 24, options, nullptr, [](CompressorChooser& c) {
        // choice() reads back what the dialog was filled with, so this covers the way from record
        // to widgets. 102400 must return unchanged after passing through a field that shows 100.
        const CompressorChoice shown = c.choice();
        EXPECT_EQ(shown.encoder, "libx264");
        EXPECT_EQ(shown.keyFrameEvery, 12u);
        EXPECT_EQ(shown.bytesPerSecond, 102400u);
        EXPECT_EQ(shown.optionText, "preset=fast:crf=20");
        return int(QDialog::Rejected);
    });
}

TEST(CompressorChooser, FullFramesLeaveNoBlocks) {
    // Starts from a record with both a format and a parms block, so that their absence at the end
    // is the work of the confirmed choice.
    CompressorOptions options = stored("mjpeg", "huffman=optimal");
    ASSERT_FALSE(options.format.empty());
    const ChooserOutcome outcome = chooseCompressor(320, 240, 24, options, nullptr, [](CompressorChooser& c) {
        EXPECT_EQ(c.choice().encoder, "mjpeg");
        // The empty name selects the full frames entry.
        EXPECT_TRUE(c.selectEncoder(""));
        c.accept();
        return c.result();
    });
    EXPECT_EQ(outcome, ChooserOutcome::Confirmed);
    EXPECT_EQ(options.codecFourcc, fourCC("DIB "));
    // The OR of the four numbers is zero only if each of them is zero, so a leftover slot or size
    // in either block fails.
    EXPECT_EQ(options.formatSlot | options.formatSize | options.parmsSlot | options.parmsSize, 0u);
    EXPECT_TRUE(options.format.empty() && options.parms.empty());
}

TEST(CompressorChooser, CancelLeavesTheRecordUntouched) {
    CompressorOptions options = stored("mjpeg", "huffman=optimal");
    // Set by hand because stored() does not provide it; the comparison then also covers a field
    // that the choice does not carry.
    options.interleaveEvery = 3;
    const std::string before = bytesOf(options);
    const ChooserOutcome outcome = chooseCompressor(320, 240, 24, options, nullptr, [](CompressorChooser& c) {
        // These edits live in the widgets only. They must not reach the record before the dialog
        // is accepted.
        c.selectEncoder("libx264");
        c.optionField()->setText("crf=30");
        c.reject();
        return c.result();
    });
    EXPECT_EQ(outcome, ChooserOutcome::Cancelled);
    EXPECT_EQ(bytesOf(options), before);
}

// Option text the encoder refuses keeps the chooser open, with the reason, on the options field.
TEST(CompressorChooser, OkChecksTheOptionTextAgainstTheEncoder) {
    const struct {
        const char* encoder;
        const char* text;
        bool accepted;
    } cases[] = {
        {"libx264", "preset=ultrafast:bf=0", true}, {"libx264", "preset=notapreset", false},
        {"mjpeg", "nosuchoption=1", false},         {"mjpeg", "huffman=optimal", true},
        {"mjpeg", "not written as pairs", false},
    };
    // Each case gets its own chooser, so a refused case cannot leave text, focus or a result code
    // behind for the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<QString> warnings;
        CompressorChooser chooser(320, 240, 24, CompressorChoice{});
        // Collects the messages in the test, where their number can be checked. The lambda refers
        // to the local vector, which is declared before the chooser and so outlives it.
        chooser.setWarning([&](QWidget*, const QString& t) { warnings.push_back(t); });
        chooser.show();
        ASSERT_TRUE(chooser.selectEncoder(c.encoder));
        chooser.optionField()->setText(c.text);
        chooser.accept();
        // A refused accept() leaves the result at its initial 0, which equals QDialog::Rejected,
        // so one comparison serves both kinds of case.
        EXPECT_EQ(chooser.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(warnings.size(), c.accepted ? 0u : 1u);
        if (!c.accepted) {
            EXPECT_TRUE(chooser.isVisible());
            // focusWidget() on the dialog gives the child that last asked for focus, so this holds
            // even if the window system has not made the window active.
            EXPECT_EQ(chooser.focusWidget(), chooser.optionField());
        }
    }
}

// OK tries the encoder at the recording's own rate: MPEG-1 and MPEG-2 video take only the
// standard rates, so a choice that works at 24 fps can be refused at 15 or 1000.
TEST(CompressorChooser, OkChecksTheEncoderAtTheRecordingRate) {
    const struct {
        const char* encoder;
        int rate;
        bool accepted;
    } cases[] = {
        {"mpeg1video", 24, true},    {"mpeg1video", 15, false}, {"mpeg2video", 30, true},
        {"mpeg2video", 1000, false}, {"mjpeg", 15, true},       {"", 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " at " + std::to_string(c.rate));
        std::vector<QString> warnings;
        // The third argument is the rate. The frame size stays at 320 x 240, so between two cases
        // of one encoder, such as mpeg1video at 24 and 15, only the rate differs.
        CompressorChooser chooser(320, 240, c.rate, CompressorChoice{});
        chooser.setWarning([&](QWidget*, const QString& t) { warnings.push_back(t); });
        chooser.show();
        // In the last case the empty name selects full frames, which must pass even at 1000.
        ASSERT_TRUE(chooser.selectEncoder(c.encoder));
        chooser.accept();
        EXPECT_EQ(chooser.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(warnings.size(), c.accepted ? 0u : 1u);
    }
}

// A record that names an encoder this machine lacks, or option text its encoder refuses, is a
// fault: nothing is shown and the record stays for the caller to clear.
TEST(CompressorChooser, UnusableStoredRecordIsAFault) {
    CompressorOptions missing = stored("mjpeg", "");
    // Replaces only the encoder name; the handler code is still the one stored for mjpeg. A fault
    // therefore shows that the name in the block counts and that the chooser does not fall back to
    // the handler code.
    missing.setFormatBlock({'n', 'o', 'p', 'e', '2', '6', '4'});
    CompressorOptions badText = stored("libx264", "preset=notapreset");
    CompressorOptions unknownHandler;
    unknownHandler.streamType = fourCC("vids");
    // With no format block, the handler code is all there is to go by, and this one leads to no
    // encoder.
    unknownHandler.codecFourcc = fourCC("ZZZZ");
    for (CompressorOptions* options : {&missing, &badText, &unknownHandler}) {
        const std::string before = bytesOf(*options);
        bool shown = false;
        const ChooserOutcome outcome = chooseCompressor(320, 240, 24, *options, nullptr, [&](CompressorChooser&) {
            shown = true;
            // If the callback did run, this code would give Cancelled, so the outcome could not
            // pass for a Fault.
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(outcome, ChooserOutcome::Fault) << before;
        EXPECT_FALSE(shown);
        EXPECT_EQ(bytesOf(*options), before);
    }
    // A handler code alone names FFmpeg's own encoder for it.
    CompressorOptions handlerOnly;
    // No stream type and no format block are set, so resolve() has to manage with the handler code
    // alone.
    handlerOnly.codecFourcc = fourCC("MJPG");
    CompressorEntry entry;
    ASSERT_TRUE(CompressorCatalog::resolve(handlerOnly, &entry));
    EXPECT_EQ(entry.name, "mjpeg");
}

TEST(CompressorChooser, ChoiceSurvivesTheProfileRoundTrip) {
    TempFolder dir;
    const std::string path = dir.file("vistrel.ini");
    {
        AppSettings settings;
        // The fields are encoder, key frame interval, bytes per second, quality and option text.
        // The values differ from one another, so fields swapped on the way through the profile
        // would show.
        CompressorCatalog::store(CompressorChoice{"libx264", 10, 0, 8000, "preset=fast:crf=20"},
                                 settings.compressorOptions);
        ProfileStore profile(path);
        settings.saveToProfile(profile);
        // Writes the file out before the block ends. The second ProfileStore below reads the same
        // path, so the values come from disk and not from the first settings object.
        profile.sync();
    }
    AppSettings loaded;
    ProfileStore profile(path);
    loaded.loadFromProfile(profile);
    const CompressorChoice back = CompressorCatalog::choiceOf(loaded.compressorOptions);
    EXPECT_EQ(back.encoder, "libx264");
    EXPECT_EQ(back.keyFrameEvery, 10u);
    EXPECT_EQ(back.bytesPerSecond, 0u);
    EXPECT_EQ(back.quality, 8000);
    EXPECT_EQ(back.optionText, "preset=fast:crf=20");
    // The handler code is not part of CompressorChoice, so it is checked on the loaded record
    // itself.
    EXPECT_EQ(loaded.compressorOptions.codecFourcc, fourCC("H264"));
    // And it opens again as stored, without a fault.
    EXPECT_EQ(chooseCompressor(320, 240, 24, loaded.compressorOptions, nullptr,
                               [](CompressorChooser&) { return int(QDialog::Rejected); }),
              ChooserOutcome::Cancelled);
}
