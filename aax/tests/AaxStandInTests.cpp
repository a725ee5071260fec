/*
 * Loads the built module with dlopen and checks its entry points, its description and its
 * instances against a TessaformAudioProcessor built inside the test. Each test gets its own
 * fixture, which resolves the seven entry points and calls startup in SetUp. In TearDown it
 * expects the module to report that it can unload and to shut down cleanly, so every test must
 * destroy all of its instances. The instance tests give the module and the local processor the
 * same state chunk and the same seeded input. They then require identical output and identical
 * state chunks.
 */
#include <gtest/gtest.h>

#include "CrundelAaxStandIn.h"
#include "ParameterIDs.h"
#include "TessaformAudioProcessor.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Loads the built Crundel3.aaxdll with dlopen and drives it through its entry points in a
// host's order: startup, version, description, components, class factory, instances,
// can-unload, shutdown.
namespace
{
    // The first character lands in the highest byte, the order the header gives for
    // manufacturerId.
    constexpr uint32_t fourCharCode (const char (&code)[5])
    {
        return (static_cast<uint32_t> (code[0]) << 24) | (static_cast<uint32_t> (code[1]) << 16)
             | (static_cast<uint32_t> (code[2]) << 8) | static_cast<uint32_t> (code[3]);
    }

    // These match what makePlugInId forms for one-channel and two-channel layouts from the product
    // code.
    const uint32_t monoId = fourCharCode ("Ey11");
    const uint32_t stereoId = fourCharCode ("Ey22");

    /** The module, loaded as a host loads it, with its seven entry points. */
    struct LoadedModule
    {
        // RTLD_NOW resolves every symbol while loading, so an unresolved dependency fails here
        // with dlerror's message instead of later in a test.
        LoadedModule()
            : handle (dlopen (CRUNDEL_AAX_MODULE, RTLD_NOW | RTLD_LOCAL))
        {
            // On failure every entry point stays null, which SetUp reports with the stored error.
            if (handle == nullptr)
            {
                error = dlerror();
                return;
            }

            startup = find<CrundelAaxStartupFunction> ("ACFStartup");
            shutdown = find<CrundelAaxShutdownFunction> ("ACFShutdown");
            getSDKVersion = find<CrundelAaxGetSDKVersionFunction> ("ACFGetSDKVersion");
            registerPlugin = find<CrundelAaxRegisterPluginFunction> ("ACFRegisterPlugin");
            registerComponent = find<CrundelAaxRegisterComponentFunction> ("ACFRegisterComponent");
            getClassFactory = find<CrundelAaxGetClassFactoryFunction> ("ACFGetClassFactory");
            canUnloadNow = find<CrundelAaxCanUnloadNowFunction> ("ACFCanUnloadNow");
        }

        ~LoadedModule()
        {
            if (handle != nullptr)
                dlclose (handle);
        }

        bool hasAllEntryPoints() const
        {
            return startup != nullptr && shutdown != nullptr && getSDKVersion != nullptr && registerPlugin != nullptr
                && registerComponent != nullptr && getClassFactory != nullptr && canUnloadNow != nullptr;
        }

        // The -1 start shows a count that was never written. The return code is ignored, since
        // only the count matters here.
        int32_t numLiveProcessors() const
        {
            int32_t live = -1;
            canUnloadNow (&live);
            return live;
        }

        void* handle = nullptr;
        std::string error;

        CrundelAaxStartupFunction startup = nullptr;
        CrundelAaxShutdownFunction shutdown = nullptr;
        CrundelAaxGetSDKVersionFunction getSDKVersion = nullptr;
        CrundelAaxRegisterPluginFunction registerPlugin = nullptr;
        CrundelAaxRegisterComponentFunction registerComponent = nullptr;
        CrundelAaxGetClassFactoryFunction getClassFactory = nullptr;
        CrundelAaxCanUnloadNowFunction canUnloadNow = nullptr;

    private:
        // Each missing name is appended to error, so one SetUp failure lists every symbol that
        // could not be found.
        template <typename Function>
        Function find (const char* name)
        {
            auto* symbol = dlsym (handle, name);

            if (symbol == nullptr)
                error += std::string ("missing ") + name + "; ";

            return reinterpret_cast<Function> (symbol);
        }
    };

    /** Points HOME at a fresh folder while it lives, so the documents folder starts empty. */
    class ScopedFreshHome
    {
    public:
        // HOME is saved before it is replaced and put back by the destructor, so a scoped home
        // lasts for one test only.
        ScopedFreshHome()
            : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "")
        {
            // TemporaryFile only picks a unique hidden path, and the folder itself is created
            // here.
            folder.getFile().createDirectory();
            setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedFreshHome() { setenv ("HOME", previous.c_str(), 1); }

        juce::File getPresets() const
        {
            return folder.getFile().getChildFile ("Documents/Drovenmark/Presets/Crundel3");
        }

    private:
        std::string previous;
        juce::TemporaryFile folder { juce::String(), juce::TemporaryFile::useHiddenFile };
    };

    // Reads the chunk the way a host would: first the size with a null destination, then the bytes
    // into a buffer of exactly that size. Any failure or an empty chunk gives an empty vector.
    std::vector<uint8_t> getInstanceState (const CrundelAaxClassFactory& factory, CrundelAaxInstance* instance)
    {
        int32_t size = 0;

        if (factory.getState (instance, nullptr, 0, &size) != crundelAaxOk || size <= 0)
            return {};

        std::vector<uint8_t> state (static_cast<size_t> (size));

        if (factory.getState (instance, state.data(), size, &size) != crundelAaxOk)
            return {};

        return state;
    }

    std::vector<uint8_t> getProcessorState (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        return { bytes, bytes + block.getSize() };
    }

    //==============================================================================
    class AaxStandIn : public ::testing::Test
    {
    protected:
        // An ASSERT here ends the test before its body runs, and started stays false so TearDown
        // does not shut down a module that never started.
        void SetUp() override
        {
            ASSERT_NE (module.handle, nullptr) << module.error;
            ASSERT_TRUE (module.hasAllEntryPoints()) << module.error;
            ASSERT_EQ (module.startup(), crundelAaxOk);
            started = true;
        }

        void TearDown() override
        {
            if (! started)
                return;

            // A null pointer asks only for the result, which must show no processor left alive by
            // the test.
            EXPECT_EQ (module.canUnloadNow (nullptr), crundelAaxOk);
            // Balances SetUp's startup; a test that shuts down and restarts must leave exactly one
            // startup open.
            EXPECT_EQ (module.shutdown(), crundelAaxOk);
        }

        /** Describes the effect and fetches the class factory, as a host does before it creates instances. */
        const CrundelAaxClassFactory* describeAndGetFactory()
        {
            CrundelAaxDescription description {};
            const CrundelAaxClassFactory* factory = nullptr;

            if (module.registerPlugin (&description) != crundelAaxOk
                || module.getClassFactory (&factory) != crundelAaxOk)
                return nullptr;

            return factory;
        }

        LoadedModule module;
        bool started = false;
    };
} // namespace

//==============================================================================
TEST_F (AaxStandIn, DescribesTheEffectWithItsIdentityAndDeletesTheDescribingProcessor)
{
    uint32_t interfaceVersion = 0;
    const char* versionText = nullptr;
    ASSERT_EQ (module.getSDKVersion (&interfaceVersion, &versionText), crundelAaxOk);
    // The module reports its own interface number, not an AAX SDK version.
    EXPECT_EQ (interfaceVersion, 1u);
    ASSERT_NE (versionText, nullptr);
    EXPECT_NE (std::string (versionText).find ("stand-in"), std::string::npos) << versionText;

    CrundelAaxDescription d {};
    ASSERT_EQ (module.registerPlugin (&d), crundelAaxOk);

    EXPECT_NE (std::string (d.standInNotice).find ("stand-in"), std::string::npos) << d.standInNotice;
    EXPECT_STREQ (d.packageName, "Crundel3");
    EXPECT_STREQ (d.packageDescription, "Crundel3");
    EXPECT_STREQ (d.manufacturerName, "Drovenmark");
    EXPECT_STREQ (d.effectIdentifier, "com.drovenmark.crundel3");

    // Only the description remains, so the processor's display names add nothing after duplicates
    // and empty names are removed.
    ASSERT_EQ (d.numEffectNames, 1);
    EXPECT_STREQ (d.effectNames[0], "Crundel3");

    // Each code is checked both through fourCharCode and as a literal, which also pins the byte
    // order fourCharCode uses.
    EXPECT_EQ (d.manufacturerId, fourCharCode ("Manu"));
    EXPECT_EQ (d.manufacturerId, 0x4d616e75u);
    EXPECT_EQ (d.productId, fourCharCode ("Eytb"));
    EXPECT_EQ (d.productId, 0x45797462u);
    // By the header's 0xMMmmpp layout this reads as major 1, minor 5, patch 0.
    EXPECT_EQ (d.packageVersion, 0x10500u);
    EXPECT_EQ (d.category, 0u);

    // The module creates every processor with the AAX wrapper type, and the description reports
    // that type by name.
    EXPECT_STREQ (d.processorWrapperType, "AAX");

    EXPECT_EQ (d.numInputBuses, 1);
    EXPECT_EQ (d.numOutputBuses, 1);
    EXPECT_STREQ (d.mainInputBusName, "Input");
    EXPECT_STREQ (d.mainOutputBusName, "Output");

    // Of every input and output pair tried (none, mono, stereo and surround sets up to
    // 7.1), exactly mono to mono and stereo to stereo are accepted.
    ASSERT_EQ (d.numLayouts, 2);
    // Mono comes first because the module's outer loop runs over output sets, with mono before
    // stereo.
    EXPECT_EQ (d.layouts[0].plugInId, monoId);
    EXPECT_EQ (d.layouts[0].numInputChannels, 1);
    EXPECT_EQ (d.layouts[0].numOutputChannels, 1);
    EXPECT_EQ (d.layouts[1].plugInId, stereoId);
    EXPECT_EQ (d.layouts[1].numInputChannels, 2);
    EXPECT_EQ (d.layouts[1].numOutputChannels, 2);

    // The processor that answered the description has been deleted.
    int32_t live = -1;
    EXPECT_EQ (module.canUnloadNow (&live), crundelAaxOk);
    EXPECT_EQ (live, 0);

    // The host registers a component per plug-in ID; other IDs are unknown.
    for (int i = 0; i < d.numLayouts; ++i)
    {
        CrundelAaxLayout layout {};
        ASSERT_EQ (module.registerComponent (d.layouts[i].plugInId, &layout), crundelAaxOk);
        EXPECT_EQ (layout.numOutputChannels, d.layouts[i].numOutputChannels);
        EXPECT_STREQ (layout.outputFormat, d.layouts[i].outputFormat);
    }

    // The product code itself, the mixed-width IDs and zero must all be unknown. Only IDs formed
    // from accepted layouts are registered.
    for (auto unknown : { fourCharCode ("Eytb"), fourCharCode ("Ey12"), fourCharCode ("Ey21"), 0u })
    {
        CrundelAaxLayout layout {};
        EXPECT_EQ (module.registerComponent (unknown, &layout), crundelAaxUnknownPlugInId) << unknown;
    }

    const CrundelAaxClassFactory* factory = nullptr;
    ASSERT_EQ (module.getClassFactory (&factory), crundelAaxOk);
    ASSERT_NE (factory, nullptr);
    EXPECT_EQ (module.numLiveProcessors(), 0);
}

// The describing processor alone is enough to write the presets folder and the default preset into
// the home folder.
TEST_F (AaxStandIn, DescriptionAloneCreatesThePresetsFolderAndTheDefaultPreset)
{
    // Created after SetUp, so HOME already points at the fresh folder when registerPlugin makes
    // its processor.
    ScopedFreshHome home;
    ASSERT_FALSE (home.getPresets().exists());

    CrundelAaxDescription d {};
    ASSERT_EQ (module.registerPlugin (&d), crundelAaxOk);
    // Checking the count first ensures the describing processor has been created and deleted
    // before the files are examined.
    ASSERT_EQ (module.numLiveProcessors(), 0);

    EXPECT_TRUE (home.getPresets().isDirectory());

    const auto defaultPreset = home.getPresets().getChildFile ("Default.rcp");
    EXPECT_TRUE (defaultPreset.existsAsFile());
    EXPECT_GT (defaultPreset.getSize(), 0);
}

TEST_F (AaxStandIn, InstanceProcessesLikeTheProcessorBuiltDirectly)
{
    const auto* factory = describeAndGetFactory();
    ASSERT_NE (factory, nullptr);

    struct Setting
    {
        const char* id;
        float normalisedValue;
    };

    struct Case
    {
        const char* name;
        int numChannels;
        std::vector<Setting> settings;
        bool changesSignal;
    };

    // Each case names a channel width, normalised parameter values, and whether the output must
    // differ from the input. The power-off case must pass the input through unchanged.
    const Case cases[] = {
        { "stereo, defaults", 2, {}, true },
        { "mono, defaults", 1, {}, true },
        { "stereo, machine C, drive, reduction, filters, width, mix", 2,
          { { ParameterIDs::typeAbutton, 0.0f }, { ParameterIDs::typeCbutton, 1.0f },
            { ParameterIDs::driveKnob, 0.6f }, { ParameterIDs::bitrateKnob, 0.3f },
            { ParameterIDs::sampleRatioKnob, 0.4f }, { ParameterIDs::lpfPower, 1.0f },
            { ParameterIDs::lpfKnob, 0.5f }, { ParameterIDs::hpfPower, 1.0f },
            { ParameterIDs::hpfKnob, 0.2f }, { ParameterIDs::widthKnob, 0.85f },
            { ParameterIDs::mixGainKnob, 0.7f } },
          true },
        { "mono, machine F, machine stage off, drive", 1,
          { { ParameterIDs::typeAbutton, 0.0f }, { ParameterIDs::typeFbutton, 1.0f },
            { ParameterIDs::MpowerPower, 0.0f }, { ParameterIDs::driveKnob, 0.9f } },
          true },
        { "stereo, power off", 2, { { ParameterIDs::powerPower, 0.0f } }, false },
    };

    // Twelve blocks of 512 samples at 48 kHz give 6144 samples per channel, about 0.128 s.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numBlocks = 12;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The processor built directly from the shared code, set up as the case says.
        TessaformAudioProcessor reference;

        // Only the mono case changes the reference's layout, and the stereo cases keep the
        // processor's default.
        if (c.numChannels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (reference.setBusesLayout (mono));
        }

        for (const auto& setting : c.settings)
            reference.getValueTreeState().getParameter (setting.id)->setValueNotifyingHost (setting.normalisedValue);

        // The reference reloads its own chunk so that both processors reach their settings through
        // setStateInformation from the same bytes.
        const auto state = getProcessorState (reference);
        reference.setStateInformation (state.data(), static_cast<int> (state.size()));

        // The module's instance for the same layout, given the same state chunk.
        auto* instance = factory->createInstance (c.numChannels == 1 ? monoId : stereoId);
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (factory->getNumChannels (instance), c.numChannels);
        EXPECT_EQ (module.numLiveProcessors(), 1);
        ASSERT_EQ (factory->setState (instance, state.data(), static_cast<int32_t> (state.size())), crundelAaxOk);

        // Prepared in the same order as the module's prepare: rate and block size first, then
        // prepareToPlay.
        reference.setRateAndBufferSizeDetails (sampleRate, blockSize);
        reference.prepareToPlay (sampleRate, blockSize);
        ASSERT_EQ (factory->prepare (instance, sampleRate, blockSize), crundelAaxOk);

        juce::AudioBuffer<float> expected (c.numChannels, blockSize);
        juce::AudioBuffer<float> actual (c.numChannels, blockSize);
        juce::MidiBuffer midi;
        // A fixed seed gives the same input on every run. Each sample is 0.8 times a value from
        // -0.5 up to 0.5, so it lies between -0.4 and 0.4.
        juce::Random random (1234);

        float largestDifference = 0.0f;
        float largestChange = 0.0f;

        for (int block = 0; block < numBlocks; ++block)
        {
            for (int ch = 0; ch < c.numChannels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    expected.setSample (ch, i, 0.8f * (random.nextFloat() - 0.5f));

            // actual gets the same input as expected, and input keeps an untouched copy for
            // measuring how far the output moved.
            actual.makeCopyOf (expected);
            const juce::AudioBuffer<float> input (expected);

            // Both process in place, so expected and actual hold outputs after these two calls.
            reference.processBlock (expected, midi);
            ASSERT_EQ (factory->process (instance, actual.getArrayOfWritePointers(), c.numChannels, blockSize), crundelAaxOk);

            for (int ch = 0; ch < c.numChannels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    // A non-finite sample stops the case at once, since the difference checks
                    // below would not catch it.
                    ASSERT_TRUE (std::isfinite (actual.getSample (ch, i)));
                    largestDifference = std::max (largestDifference, std::abs (actual.getSample (ch, i) - expected.getSample (ch, i)));
                    largestChange = std::max (largestChange, std::abs (actual.getSample (ch, i) - input.getSample (ch, i)));
                }
        }

        // Both run the same compiled code on the same input and state: the same samples.
        EXPECT_EQ (largestDifference, 0.0f);

        // With the effect on, some sample must move by more than 0.001. Power off must leave every
        // sample exactly as it was.
        if (c.changesSignal)
            EXPECT_GT (largestChange, 1.0e-3f);
        else
            EXPECT_EQ (largestChange, 0.0f);

        EXPECT_EQ (factory->release (instance), crundelAaxOk);
        reference.releaseResources();

        // Destroying the instance deletes its processor, so the count returns to zero before the
        // next case.
        factory->destroyInstance (instance);
        EXPECT_EQ (module.numLiveProcessors(), 0);
    }
}

TEST_F (AaxStandIn, InstanceStateChunkMatchesTheProcessorBuiltDirectly)
{
    const auto* factory = describeAndGetFactory();
    ASSERT_NE (factory, nullptr);

    auto* instance = factory->createInstance (stereoId);
    ASSERT_NE (instance, nullptr);

    // A fresh instance holds the same defaults as a fresh processor.
    TessaformAudioProcessor reference;
    // A fresh instance and a freshly built processor must give byte-identical default chunks.
    EXPECT_EQ (getInstanceState (*factory, instance), getProcessorState (reference));

    reference.getValueTreeState().getParameter (ParameterIDs::driveKnob)->setValueNotifyingHost (0.75f);
    reference.getValueTreeState().getParameter (ParameterIDs::typeDbutton)->setValueNotifyingHost (1.0f);
    const auto state = getProcessorState (reference);

    // The instance loads the chunk, the reference reloads its own, and the two chunks read back
    // must then match byte for byte.
    ASSERT_EQ (factory->setState (instance, state.data(), static_cast<int32_t> (state.size())), crundelAaxOk);
    reference.setStateInformation (state.data(), static_cast<int> (state.size()));
    EXPECT_EQ (getInstanceState (*factory, instance), getProcessorState (reference));

    // A buffer that is too small gets nothing but the size it needs.
    std::vector<uint8_t> small (8, 0xAB);
    int32_t size = 0;
    EXPECT_EQ (factory->getState (instance, small.data(), static_cast<int32_t> (small.size()), &size), crundelAaxBufferTooSmall);
    EXPECT_EQ (size, static_cast<int32_t> (state.size()));
    // The buffer is unchanged, so no partial chunk is written when the state does not fit.
    EXPECT_EQ (small, std::vector<uint8_t> (8, 0xAB));

    // The instance is destroyed here, so TearDown finds no live processor.
    factory->destroyInstance (instance);
}

TEST_F (AaxStandIn, RefusesCallsOutOfOrderAndBadArguments)
{
    // Before startup (undoing the fixture's), nothing is described or handed out.
    ASSERT_EQ (module.shutdown(), crundelAaxOk);
    CrundelAaxDescription d {};
    const CrundelAaxClassFactory* factory = nullptr;
    EXPECT_EQ (module.registerPlugin (&d), crundelAaxNotStarted);
    EXPECT_EQ (module.getClassFactory (&factory), crundelAaxNotStarted);
    // The count is already zero, so a second shutdown reports not started instead of going
    // negative.
    EXPECT_EQ (module.shutdown(), crundelAaxNotStarted);
    ASSERT_EQ (module.startup(), crundelAaxOk);

    CrundelAaxLayout layout {};
    // The shutdown above cleared the stored layouts, so after the restart the IDs are unknown
    // until the effect is described again.
    EXPECT_EQ (module.registerComponent (stereoId, &layout), crundelAaxNotDescribed);
    // The startup check passes first, so the null description is reported as a bad argument.
    EXPECT_EQ (module.registerPlugin (nullptr), crundelAaxInvalidArgument);

    factory = describeAndGetFactory();
    ASSERT_NE (factory, nullptr);

    // The ID lookup fails before any processor is made, so the live count stays at zero.
    EXPECT_EQ (factory->createInstance (fourCharCode ("Eytb")), nullptr);
    EXPECT_EQ (factory->createInstance (fourCharCode ("Ey12")), nullptr);
    EXPECT_EQ (module.numLiveProcessors(), 0);

    auto* instance = factory->createInstance (stereoId);
    ASSERT_NE (instance, nullptr);

    // The buffer holds 256 samples, more than the 128 prepared below, to test the size limit.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    auto* const* channels = buffer.getArrayOfWritePointers();

    // No block before the first prepare, none larger than prepared, none of the wrong width.
    EXPECT_EQ (factory->process (instance, channels, 2, 256), crundelAaxInvalidArgument);
    // Both a zero sample rate and a zero block size are refused before the processor is touched.
    EXPECT_EQ (factory->prepare (instance, 0.0, 256), crundelAaxInvalidArgument);
    EXPECT_EQ (factory->prepare (instance, 44100.0, 0), crundelAaxInvalidArgument);
    ASSERT_EQ (factory->prepare (instance, 44100.0, 128), crundelAaxOk);
    // After preparing for 128, a 256-sample block is too long, and a single channel does not match
    // the stereo instance.
    EXPECT_EQ (factory->process (instance, channels, 2, 256), crundelAaxInvalidArgument);
    EXPECT_EQ (factory->process (instance, channels, 1, 128), crundelAaxInvalidArgument);
    EXPECT_EQ (factory->process (instance, nullptr, 2, 128), crundelAaxInvalidArgument);
    EXPECT_EQ (factory->process (instance, channels, 2, -1), crundelAaxInvalidArgument);

    // The pointer array itself is valid, but its second channel is null; each channel pointer is
    // checked.
    float* withMissingChannel[] = { channels[0], nullptr };
    EXPECT_EQ (factory->process (instance, withMissingChannel, 2, 128), crundelAaxInvalidArgument);

    // A block of exactly the prepared size is allowed, and so is an empty block, since zero lies
    // within the range.
    EXPECT_EQ (factory->process (instance, channels, 2, 128), crundelAaxOk);
    EXPECT_EQ (factory->process (instance, channels, 2, 0), crundelAaxOk);
    EXPECT_EQ (factory->setState (instance, nullptr, 4), crundelAaxInvalidArgument);

    // While an instance lives, its processor keeps the module loaded and running.
    int32_t live = -1;
    EXPECT_EQ (module.canUnloadNow (&live), crundelAaxBusy);
    EXPECT_EQ (live, 1);
    // The busy shutdown leaves the startup count as it was, so TearDown's shutdown still balances
    // SetUp.
    EXPECT_EQ (module.shutdown(), crundelAaxBusy);

    factory->destroyInstance (instance);
    // With the only instance gone, the module reports that it can unload again.
    EXPECT_EQ (module.canUnloadNow (&live), crundelAaxOk);
    EXPECT_EQ (live, 0);
}
