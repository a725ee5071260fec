#include "HostWindowHelpers.h"

using namespace crundel::host;

namespace
{
    const char* const labelNames[] = { "bit depth", "sample rate", "shift", "drive", "width" };

    /** Sets a parameter as a host does from a typed text, and checks it took that text. */
    ::testing::AssertionResult setFromText (juce::AudioPluginInstance& plugin, const char* name, const char* text)
    {
        auto* parameter = findParameter (plugin, name);

        if (parameter == nullptr)
            return ::testing::AssertionFailure() << "no parameter " << name;

        parameter->setValueNotifyingHost (parameter->getValueForText (text));

        if (parameter->getCurrentValueAsText() != text)
            return ::testing::AssertionFailure() << name << " shows " << parameter->getCurrentValueAsText() << ", not " << text;

        return ::testing::AssertionSuccess();
    }

    /** A state with every fader away from its default. */
    ::testing::AssertionResult setFaders (juce::AudioPluginInstance& plugin, const char* bits, const char* rate,
                                          const char* shift, const char* drive, const char* width)
    {
        for (const auto& [name, text] : { std::pair { "Bit Rate Knob", bits }, { "Sample Ratio Knob", rate },
                                          { "Shift Knob", shift }, { "Drive Knob", drive }, { "Width Knob", width } })
            if (auto result = setFromText (plugin, name, text); ! result)
                return result;

        return ::testing::AssertionSuccess();
    }
} // namespace

// Opening the window, as a host does through the framework's VST3 hosting, changes no
// parameter and no byte of the state, and each value label shows its parameter's value at
// once: the same picture as when the host moves the fader to that value with the window open.
TEST (Vst3Window, OpeningChangesNoParameterAndTheLabelsShowTheValues)
{
    ScopedWindowSettingsFile settings;
    settings.forgetStoredSize();

    auto plugin = createInstance (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 512);
    const auto& parameters = plugin->getParameters();

    const auto defaults = getState (*plugin);
    ASSERT_TRUE (setFaders (*plugin, "12", "23050", "0.100", "1.50", "-0.40"));
    const auto restored = getState (*plugin);
    ASSERT_TRUE (setFaders (*plugin, "8", "10000", "-5.000", "0.70", "0.30"));
    const auto elsewhere = getState (*plugin);

    std::vector<std::vector<std::vector<std::uint32_t>>> shownPerState;

    for (const auto* state : { &defaults, &restored })
    {
        SCOPED_TRACE (state == &defaults ? "defaults" : "restored state");
        plugin->setStateInformation (state->getData(), (int) state->getSize());

        std::vector<float> values;
        for (int i = 0; i < numOwnParameters; ++i)
            values.push_back (parameters[i]->getValue());

        const auto bytes = getState (*plugin);
        std::vector<std::vector<std::uint32_t>> opened, reached;

        {
            OpenWindow window (*plugin);
            ASSERT_NE (window.editor, nullptr);
            opened = window.captureValueLabels();

            for (int i = 0; i < numOwnParameters; ++i)
                EXPECT_EQ (parameters[i]->getValue(), values[(size_t) i]) << parameters[i]->getName (100);

            EXPECT_EQ (getState (*plugin), bytes);
        }

        // The same values reached with the window open: every fader moves, so every label
        // takes its value's text.
        plugin->setStateInformation (elsewhere.getData(), (int) elsewhere.getSize());

        {
            OpenWindow window (*plugin);
            ASSERT_NE (window.editor, nullptr);
            window.captureValueLabels();
            plugin->setStateInformation (state->getData(), (int) state->getSize());
            reached = window.captureValueLabels();
        }

        ASSERT_EQ (opened.size(), 5u) << "the window's labels could not be read";
        ASSERT_EQ (reached.size(), 5u) << "the window's labels could not be read";

        for (size_t i = 0; i < 5; ++i)
            EXPECT_TRUE (opened[i] == reached[i]) << "the " << labelNames[i] << " label";

        shownPerState.push_back (reached);
    }

    // The captures do see the texts: each label reads differently in the two states.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FALSE (shownPerState[0][i] == shownPerState[1][i]) << "the " << labelNames[i] << " label";
}

// The sample-rate label's text depends on the host rate: after the host prepares at another
// rate, the open window shows what a window opened at that rate shows.
TEST (Vst3Window, SampleRateLabelFollowsTheHostRate)
{
    ScopedWindowSettingsFile settings;
    settings.forgetStoredSize();

    auto plugin = createInstance (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 512);

    std::vector<std::vector<std::uint32_t>> before, after, openedAfter;

    {
        OpenWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        before = window.captureValueLabels();

        plugin->releaseResources();
        plugin->prepareToPlay (96000.0, 512);
        after = window.captureValueLabels();
    }

    {
        OpenWindow window (*plugin);
        openedAfter = window.captureValueLabels();
    }

    ASSERT_EQ (before.size(), 5u) << "the window's labels could not be read";
    ASSERT_EQ (after.size(), 5u) << "the window's labels could not be read";
    ASSERT_EQ (openedAfter.size(), 5u) << "the window's labels could not be read";
    EXPECT_FALSE (before[1] == openedAfter[1]);
    EXPECT_TRUE (after[1] == openedAfter[1]);
}

// Two instances' windows attached to the one run loop of the framework's hosting, as a host
// built on it does: closing one window leaves the other working. It still gets its messages
// and timers (a value the host sets shows in its label) and its input (a click on its power
// switch switches the power off).
TEST (Vst3Window, ClosingOneOfTwoWindowsLeavesTheOtherWorking)
{
    ScopedWindowSettingsFile settings;
    settings.forgetStoredSize();

    auto first = createInstance (44100.0, 512);
    auto second = createInstance (44100.0, 512);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    auto* power = findParameter (*second, "Main Power");
    ASSERT_NE (power, nullptr);
    ASSERT_EQ (power->getValue(), 1.0f);

    auto firstWindow = std::make_unique<OpenWindow> (*first);
    OpenWindow secondWindow (*second);
    ASSERT_NE (firstWindow->editor, nullptr);
    ASSERT_NE (secondWindow.editor, nullptr);
    pump (300);

    firstWindow.reset();

    const auto before = secondWindow.captureValueLabels();
    ASSERT_TRUE (setFromText (*second, "Drive Knob", "1.50"));
    const auto after = secondWindow.captureValueLabels();
    ASSERT_EQ (before.size(), 5u) << "the window's labels could not be read";
    ASSERT_EQ (after.size(), 5u) << "the window's labels could not be read";
    EXPECT_FALSE (before[3] == after[3]) << "the drive label did not take the host's value";

    ASSERT_TRUE (secondWindow.clickOnDesignArea ({ 920, 1269, 137, 137 })) << "no click could be sent";

    for (int waited = 0; waited < 2000 && power->getValue() != 0.0f; waited += 20)
        pump (20);

    EXPECT_EQ (power->getValue(), 0.0f) << "the click on the power switch was not taken";
}

namespace
{
    const juce::Rectangle<float> meterArea { 1599, 1097, 156, 274 };

    /** A prepared instance with its machine stage off: blocks come quickly, also in a
        sanitizer build, so the meter never falls to rest between two of them. */
    std::unique_ptr<juce::AudioPluginInstance> createFastInstance()
    {
        auto plugin = createInstance (48000.0, 256);

        if (plugin != nullptr)
        {
            if (auto* machineStage = findParameter (*plugin, "Machine Power"))
                machineStage->setValueNotifyingHost (0.0f);

            plugin->prepareToPlay (48000.0, 256);
        }

        return plugin;
    }

    /** True once the meter shows something else than it does at rest, within 2 s. */
    bool meterShowsALevel (OpenWindow& window, const std::vector<std::vector<std::uint32_t>>& rest)
    {
        for (int waited = 0; waited < 2000; waited += 50)
        {
            pump (50);

            if (window.captureDesignAreas ({ meterArea }) != rest)
                return true;
        }

        return false;
    }
} // namespace

// The meter shows no level while there is no signal: with power or disk off, while the host
// goes on processing, it falls to rest.
TEST (Vst3Window, MeterRestsWhilePowerOrDiskIsOff)
{
    ScopedWindowSettingsFile settings;
    settings.forgetStoredSize();

    auto plugin = createFastInstance();
    ASSERT_NE (plugin, nullptr);

    OpenWindow window (*plugin);
    const auto rest = window.captureSettledDesignAreas ({ meterArea }); // nothing processed yet
    ASSERT_EQ (rest.size(), 1u) << "the meter could not be read";

    for (const auto* name : { "Main Power", "Disk Power" })
    {
        SCOPED_TRACE (name);
        auto* gate = findParameter (*plugin, name);
        ASSERT_NE (gate, nullptr);

        BackgroundAudio audio (*plugin, 256, 808);
        ASSERT_TRUE (meterShowsALevel (window, rest));

        gate->setValueNotifyingHost (0.0f);
        EXPECT_TRUE (window.captureSettledDesignAreas ({ meterArea }) == rest);

        gate->setValueNotifyingHost (1.0f);
        EXPECT_TRUE (meterShowsALevel (window, rest));
    }
}

// When the host stops processing, the meter falls to rest, and a window opened afterwards
// shows it at rest as well.
TEST (Vst3Window, MeterFallsToRestWhenProcessingStops)
{
    ScopedWindowSettingsFile settings;
    settings.forgetStoredSize();

    auto plugin = createFastInstance();
    ASSERT_NE (plugin, nullptr);

    auto window = std::make_unique<OpenWindow> (*plugin);
    const auto rest = window->captureSettledDesignAreas ({ meterArea });
    ASSERT_EQ (rest.size(), 1u) << "the meter could not be read";

    {
        BackgroundAudio audio (*plugin, 256, 809);
        ASSERT_TRUE (meterShowsALevel (*window, rest));
    }

    EXPECT_TRUE (window->captureSettledDesignAreas ({ meterArea }) == rest) << "in the open window";

    window.reset();
    OpenWindow reopened (*plugin);
    EXPECT_TRUE (reopened.captureSettledDesignAreas ({ meterArea }) == rest) << "in a window opened afterwards";
}
