/*
 * Fills a module record's spectrum with constant bytes and checks the energy computed from it,
 * including that bytes outside the summed range have no effect.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "host/modules.h"

using namespace qx;

TEST(SpectrumEnergy, SumsTheFirst288BytesOfChannelZeroOver3000) {
    struct Case {
        int fill0;        // bytes 0..287 of channel 0
        int fillRest;     // bytes 288..575 of channel 0 and all of channel 1
        float expected;
    };
    const Case cases[] = {
        {0, 0, 0.0f},
        {0, 255, 0.0f},
        {255, 0, 24.48f},  // 73440 / 3000
        {255, 255, 24.48f},
        {1, 0, static_cast<float>(288 * (1.0 / 3000.0))},
    };
    for (const Case& c : cases) {
        ModuleRecord record{};
        // The whole array goes first; in the other order this fill would overwrite the 288 bytes.
        std::memset(record.spectrumData, c.fillRest, sizeof record.spectrumData);
        std::memset(record.spectrumData[0], c.fill0, 288);
        EXPECT_EQ(spectrumEnergy(record), c.expected) << c.fill0 << " / " << c.fillRest;
    }
}
