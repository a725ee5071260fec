#include "HostTestHelpers.h"

#if defined (CRUNDEL_AAX_MODULE)
 #include "CrundelAaxStandIn.h"
 #include <dlfcn.h>
#endif

#include <cstring>

using namespace crundel::host;

TEST (Vst3Host, BundleDescribesOnePluginWithItsIdentity)
{
    // Checked before scanning so that a missing bundle fails with its path instead of an empty
    // scan.
    ASSERT_TRUE (getBundle().isDirectory()) << getBundle().getFullPathName();

    const auto found = scanBundle();
    // createInstance also gives nothing unless the scan finds exactly one plug-in, so later tests
    // depend on this holding.
    ASSERT_EQ (found.size(), 1);

    const auto& d = *found[0];
    EXPECT_EQ (d.name, "Crundel3");
    EXPECT_EQ (d.manufacturerName, "Drovenmark");
    EXPECT_EQ (d.version, "1.5");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (Vst3Host, ExposesTheParametersWithTheirDefaults)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    struct Expected
    {
        const char* name;
        float normalisedDefault;
    };

    // The entries must stay in the plug-in's parameter order, since the loop below pairs them with
    // parameters by index. The two gain defaults are stored normalised: 48 / 58 is about 0.828.
    const Expected expected[] = {
        { "Sample Ratio Knob", 1.0f }, { "Bit Rate Knob", 1.0f }, { "Shift Knob", 0.5f },
        { "Drive Knob", 0.0f }, { "Width Knob", 0.5f }, { "Low Pass Knob", 1.0f },
        { "Low Pass Res Knob", 0.08f }, { "High Pass Knob", 0.0f }, { "High Pass Res Knob", 0.08f },
        { "Mix Knob", 1.0f }, { "Input Gain Knob", 48.0f / 58.0f }, { "Output Gain Knob", 48.0f / 58.0f },
        { "Lpf Power", 0.0f }, { "Hpf Power", 0.0f }, { "Main Power", 1.0f }, { "Machine Power", 1.0f },
        { "Disk Power", 1.0f }, { "Type A", 1.0f }, { "Type B", 0.0f }, { "Type C", 0.0f },
        { "Type D", 0.0f }, { "Type E", 0.0f }, { "Type F", 0.0f },
    };

    // The framework's VST3 wrapper adds its own bypass parameter after ours.
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 24);
    EXPECT_EQ (params[23]->getName (100), "Bypass");

    // 23 is numOwnParameters. A fresh instance must also sit at each default, so the current value
    // is checked as well as the default.
    for (int i = 0; i < 23; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (params[i]->getName (100), expected[i].name);
        EXPECT_NEAR (params[i]->getDefaultValue(), expected[i].normalisedDefault, 1.0e-3f);
        EXPECT_NEAR (params[i]->getValue(), expected[i].normalisedDefault, 1.0e-3f);
    }
}

TEST (Vst3Host, AcceptsExactlyMonoAndStereo)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    auto layoutOf = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    };

    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (mono, mono)));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (stereo, stereo)));
    // A layout whose input and output channel counts differ is refused either way round.
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (stereo, mono)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (mono, stereo)));

    EXPECT_TRUE (plugin->setBusesLayout (layoutOf (mono, mono)));
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);
    EXPECT_TRUE (plugin->setBusesLayout (layoutOf (stereo, stereo)));
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

#if defined (CRUNDEL_AAX_MODULE)
namespace
{
    /** The plug-in's shared code without the VST3 wrapper, in this process: an instance of
        the AAX stand-in module, whose own suite shows that it processes exactly as the
        processor built directly from the shared code. */
    class StandInProcessor
    {
    public:
        // Any failing step returns early and leaves instance null, so isReady() is false; started
        // records a successful startup so that the destructor calls shutdown only then.
        StandInProcessor (double sampleRate, int blockSize)
            : handle (dlopen (CRUNDEL_AAX_MODULE, RTLD_NOW | RTLD_LOCAL))
        {
            if (handle == nullptr)
                return;

            auto startup = reinterpret_cast<CrundelAaxStartupFunction> (dlsym (handle, "ACFStartup"));
            auto describe = reinterpret_cast<CrundelAaxRegisterPluginFunction> (dlsym (handle, "ACFRegisterPlugin"));
            auto getFactory = reinterpret_cast<CrundelAaxGetClassFactoryFunction> (dlsym (handle, "ACFGetClassFactory"));
            shutdown = reinterpret_cast<CrundelAaxShutdownFunction> (dlsym (handle, "ACFShutdown"));

            if (startup == nullptr || describe == nullptr || getFactory == nullptr || shutdown == nullptr
                || startup() != crundelAaxOk)
                return;

            started = true;
            auto description = std::make_unique<CrundelAaxDescription>();
            // Packs four characters into a 32-bit id, the first character in the highest byte.
            constexpr uint32_t stereoId = ('E' << 24) | ('y' << 16) | ('2' << 8) | '2';

            // The description is filled only for this call and is freed when the constructor
            // returns.
            if (describe (description.get()) != crundelAaxOk || getFactory (&factory) != crundelAaxOk)
                return;

            instance = factory->createInstance (stereoId);

            // An instance that cannot be prepared is destroyed at once, so a ready processor is
            // always a prepared one.
            if (instance != nullptr && factory->prepare (instance, sampleRate, blockSize) != crundelAaxOk)
            {
                factory->destroyInstance (instance);
                instance = nullptr;
            }
        }

        // Tears down in the reverse of setup: the instance is released and destroyed, then the
        // module is shut down, and the library is closed last because factory and shutdown point
        // into it.
        ~StandInProcessor()
        {
            if (instance != nullptr)
            {
                factory->release (instance);
                factory->destroyInstance (instance);
            }

            if (started)
                shutdown();

            if (handle != nullptr)
                dlclose (handle);
        }

        bool isReady() const { return instance != nullptr; }

        // Call only when isReady() is true: factory and instance are used unchecked. The buffer is
        // processed in place.
        bool process (juce::AudioBuffer<float>& buffer)
        {
            return factory->process (instance, buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples()) == crundelAaxOk;
        }

    private:
        void* handle = nullptr;
        bool started = false;
        CrundelAaxShutdownFunction shutdown = nullptr;
        const CrundelAaxClassFactory* factory = nullptr;
        CrundelAaxInstance* instance = nullptr;
    };
} // namespace
#endif

TEST (Vst3Host, ProcessesAudio)
{
   #if ! defined (CRUNDEL_AAX_MODULE)
    GTEST_SKIP() << "no stand-in module of the shared code to compare with";
   #else
    auto plugin = createInstance (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    // Both sides are prepared with the same rate and block size, so their blocks line up one for
    // one.
    plugin->prepareToPlay (48000.0, 256);
    StandInProcessor reference (48000.0, 256);
    ASSERT_TRUE (reference.isReady()) << CRUNDEL_AAX_MODULE;

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (7);
    double energy = 0.0;
    float largestChange = 0.0f;

    // With the default settings (machine A on) the bundle, driven by a host, gives exactly
    // what the shared code gives for the same input, block by block, fade-in included.
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        const juce::AudioBuffer<float> input (buffer);
        juce::AudioBuffer<float> expected (buffer);
        plugin->processBlock (buffer, midi);
        ASSERT_TRUE (reference.process (expected));

        for (int ch = 0; ch < 2; ++ch)
        {
            // memcmp demands identical bits, stricter than any tolerance: even a +0 against a -0
            // fails.
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * 256), 0)
                << "block " << block << ", channel " << ch;

            for (int i = 0; i < 256; ++i)
            {
                const auto s = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (s));
                largestChange = std::max (largestChange, std::abs (s - input.getSample (ch, i)));

                // Energy counts only blocks 5 to 19, so the check below needs output after the
                // first five blocks.
                if (block > 4)
                    energy += static_cast<double> (s) * s;
            }
        }
    }

    EXPECT_GT (energy, 0.0);
    // Identical output from both sides could still be a plain copy of the input; this shows the
    // default settings change the samples.
    EXPECT_GT (largestChange, 1.0e-3f) << "the machine stage changes the signal";
    plugin->releaseResources();
   #endif
}

TEST (Vst3Host, RoundTripsItsState)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    auto* drive = findParameter (*plugin, "Drive Knob");
    auto* typeC = findParameter (*plugin, "Type C");
    ASSERT_NE (drive, nullptr);
    ASSERT_NE (typeC, nullptr);

    // Both values differ from the defaults, so the restore below must bring them back rather than
    // reset them.
    drive->setValueNotifyingHost (0.75f);
    typeC->setValueNotifyingHost (1.0f);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    drive->setValueNotifyingHost (0.1f);
    typeC->setValueNotifyingHost (0.0f);

    // Moved away from the saved values first, so the checks show that setStateInformation restored
    // them.
    plugin->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    EXPECT_NEAR (drive->getValue(), 0.75f, 0.01f);
    EXPECT_NEAR (typeC->getValue(), 1.0f, 1.0e-6f);

    juce::MemoryBlock again;
    plugin->getStateInformation (again);
    // Saving again after the restore must give the same bytes, so a save and restore round trip
    // leaves the state unchanged.
    EXPECT_EQ (again, saved);
}
