// The fanfare shipped in the data folder: a WAV file the player can read,
// about four seconds long, loud without clipping, ending in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/FileCapture.h"

TEST(Fanfare, ShippedFileIsFourSecondsEndingInSilence) {
    std::vector<int16_t> samples;
    long rate = 0;
    std::string error;
    ASSERT_TRUE(xaudio::ReadWav(SOBREL_RUNTIME_DIR "/data/fanfare.wav", &samples, &rate, &error)) << error;
    const double seconds = double(samples.size()) / double(rate);
    EXPECT_GE(seconds, 3.5);
    EXPECT_LE(seconds, 4.5);
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 16000);
    EXPECT_LT(peak, 32000);
    for (size_t i = samples.size() - size_t(rate) / 20; i < samples.size(); ++i) ASSERT_LT(std::abs(int(samples[i])), 64) << i;
}
