/*
 * Runs the handler against JUCE's real device manager, with a made-up device type in place of
 * hardware. A name given to the handler reaches the manager, which has TestDeviceType create a
 * TestDevice and opens it; the handler's getters then report what that device was opened with.
 * This covers what a faked manager cannot show: that the handler's changes really open, reopen and
 * switch a device. Tests that run without the made-up type assert nothing that depends on the
 * machine's own devices.
 */
#include "extras/AudioSetupHandler.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

using Strings = std::vector<std::string>;

namespace
{
// A device that opens at whatever it is asked for and never calls back.
class TestDevice final : public juce::AudioIODevice
{
public:
    // A JUCE device has one name, and the output's wins: a device made for "Out B" and "In A" is
    // called "Out B". Which names were given also decides which channels it offers.
    TestDevice(const juce::String& outputName, const juce::String& inputName)
        : juce::AudioIODevice(outputName.isNotEmpty() ? outputName : inputName, "Test"),
          hasOutput(outputName.isNotEmpty()),
          hasInput(inputName.isNotEmpty())
    {
    }

    juce::StringArray getOutputChannelNames() override
    {
        // Two outputs but one input, so that a mix-up of the two directions shows in the channel
        // counts.
        return hasOutput ? juce::StringArray { "L", "R" } : juce::StringArray();
    }
    juce::StringArray getInputChannelNames() override
    {
        return hasInput ? juce::StringArray { "In" } : juce::StringArray();
    }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512, 1024 }; }
    int getDefaultBufferSize() override { return 512; }

    // Keeps the request unchanged and returns an empty string, which JUCE takes as success. The
    // current rate, size and active channels are therefore exactly what the manager asked for.
    juce::String open(const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
    {
        activeInputs = ins;
        activeOutputs = outs;
        sampleRate = rate;
        bufferSize = size;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // The callback is dropped, so no audio is ever processed; the manager just sees a device that
    // says it is playing.
    void start(juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    bool hasOutput, hasInput;
    bool opened = false, playing = false;
    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 0.0;
    int bufferSize = 0;
};

// Registered with a real device manager before it scans, it replaces the platform's types.
class TestDeviceType final : public juce::AudioIODeviceType
{
public:
    TestDeviceType() : juce::AudioIODeviceType("Test") {}

    // Nothing to scan: the names below are fixed.
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        // The second output gives the tests a choice that differs from the default index 0.
        return wantInputNames ? juce::StringArray { "In A" } : juce::StringArray { "Out A", "Out B" };
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        // Looked up by name: "Out B" is at 1 among the outputs and at -1 among the inputs. No
        // device gives -1 as well.
        return device != nullptr ? getDeviceNames(asInput).indexOf(device->getName()) : -1;
    }
    // Lets an output and an input be chosen independently, as the pair "Out B" and "In A" needs.
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String& inputName) override
    {
        // The caller owns the new device.
        return new TestDevice(outputName, inputName);
    }
};

struct Capture
{
    Capture() { testing::internal::CaptureStdout(); }
    std::string text() { return testing::internal::GetCapturedStdout(); }
};

// Members are destroyed in reverse order, so the handler goes before the manager it points to, and
// JUCE is shut down after both. Keep this order when adding members.
class JuceAudioSetup : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::AudioDeviceManager manager;
    Tessvar::AudioSetupHandler handler;
};
} // namespace

TEST_F(JuceAudioSetup, AStartWithoutChannelsOpensNoDeviceAndPrintsNothing)
{
    for (const bool withTestType : { false, true })
    {
        SCOPED_TRACE(withTestType ? "test device type" : "the platform's device types");
        // A manager of its own for each round, since the device type has to be added before the
        // manager looks for devices.
        juce::AudioDeviceManager devices;
        if (withTestType)
            devices.addAudioDeviceType(std::make_unique<TestDeviceType>());
        Tessvar::AudioSetupHandler fresh;

        Capture out;
        fresh.setDeviceManager(&devices, 0, 0);
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(devices.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ(fresh.getAudioOutput(), "");
        EXPECT_EQ(fresh.getAudioInput(), "");
        EXPECT_EQ(fresh.getBufferSize(), 0u);
        EXPECT_EQ(fresh.getBufferSizeIndex(), -1);
        EXPECT_EQ(fresh.getSampleRate(), 0u);
        EXPECT_TRUE(fresh.getSampleRateOptions().empty());
        EXPECT_EQ(fresh.getAudioOutputIndex(), -1);
        // The platform's names depend on the machine, so the lists are compared just for the
        // made-up type.
        if (withTestType)
        {
            EXPECT_EQ(fresh.getAudioOutputOptions(), (Strings { "Out A", "Out B" }));
            EXPECT_EQ(fresh.getAudioInputOptions(), Strings { "In A" });
        }
    }
}

TEST_F(JuceAudioSetup, AnUnlistedNameIsReportedAndChangesNothing)
{
    handler.setDeviceManager(&manager, 0, 0);
    Capture out;
    // A name that no machine should list, as this manager has the platform's device types. The
    // control character must come out in the message unchanged.
    handler.setAudioOutput("no such output \x01");
    EXPECT_EQ(out.text(), "couldn't set output port: 'no such output \x01'\n");
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);
}

TEST_F(JuceAudioSetup, AStoredChoiceOpensTheDeviceThroughTheManager)
{
    manager.addAudioDeviceType(std::make_unique<TestDeviceType>());
    // No manager is attached yet, so these four calls only store; the device opens in
    // setDeviceManager below.
    handler.setAudioOutput("Out B");
    handler.setAudioInput("In A");
    handler.setBufferSize(256);
    handler.setSampleRate(48000);

    Capture out;
    handler.setDeviceManager(&manager, 0, 2);
    EXPECT_EQ(out.text(), "");
    // Fatal, because without a device the checks that follow would all fail for the same reason.
    ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);

    EXPECT_EQ(handler.getAudioOutput(), "Out B");
    EXPECT_EQ(handler.getAudioInput(), "In A");
    EXPECT_EQ(handler.getAudioOutputIndex(), 1);
    EXPECT_EQ(handler.getAudioInputIndex(), 0);
    EXPECT_EQ(handler.getSampleRateOptions(), (Strings { "44100", "48000" }));
    EXPECT_EQ(handler.getSampleRate(), 48000u);
    EXPECT_EQ(handler.getSampleRateIndex(), 1);
    // 256 is not the device's default of 512, so it can only come from the stored choice.
    EXPECT_EQ(handler.getBufferSize(), 256u);
    EXPECT_EQ(handler.getBufferSizeIndex(), 2);
    EXPECT_EQ(handler.getOutputChannelCount(), 2u);
    // The input channel is active although the start passed 0 inputs: the chosen name "In A"
    // brings it in.
    EXPECT_EQ(handler.getInputChannelCount(), 1u);
    // Changing one field keeps the channels that JUCE's setup already held.
    EXPECT_EQ(manager.getAudioDeviceSetup().outputChannels.countNumberOfSetBits(), 2);

    // Both changes go to the device that is already open. 1024 is last of the five sizes, at 4,
    // and 44100 is first of the two rates, at 0.
    handler.setBufferSize(1024);
    handler.setSampleRate(44100);
    EXPECT_EQ(handler.getBufferSizeIndex(), 4);
    EXPECT_EQ(handler.getSampleRateIndex(), 0);

    Capture again;
    handler.setAudioOutput("Out C");
    EXPECT_EQ(again.text(), "couldn't set output port: 'Out C'\n");
    // The refused name leaves the open device alone.
    EXPECT_EQ(handler.getAudioOutput(), "Out B");

    handler.setAudioOutput("Out A");
    EXPECT_EQ(handler.getAudioOutput(), "Out A");
    EXPECT_EQ(handler.getAudioOutputIndex(), 0);
}

TEST_F(JuceAudioSetup, WithoutAManagerNothingIsApplied)
{
    // A null manager is accepted and leaves the handler storing choices, as before the first
    // start.
    handler.setDeviceManager(nullptr, 0, 0);
    handler.setAudioOutput("Out A");
    handler.setBufferSize(256);
    EXPECT_EQ(handler.getAudioOutput(), "");
    EXPECT_TRUE(handler.getAudioOutputOptions().empty());
    EXPECT_EQ(handler.getBufferSizeIndex(), -1);

    // Going back to a manager applies what was stored meanwhile.
    manager.addAudioDeviceType(std::make_unique<TestDeviceType>());
    handler.setDeviceManager(&manager, 0, 2);
    EXPECT_EQ(handler.getAudioOutput(), "Out A");
    // The size is the telling check here, since 512 would be the default, whereas "Out A" is the
    // default output anyway.
    EXPECT_EQ(handler.getBufferSize(), 256u);
}
