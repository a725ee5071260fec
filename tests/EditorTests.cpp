#include "EditorTestHelpers.h"

#include "ParameterIDs.h"

#include <BinaryData.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace crundel::test;
namespace ID = ParameterIDs;

namespace
{
    // The window's children in z-order with their design bounds.
    enum Child
    {
        bitrateFader, bitrateLabel, sampleRatioFader, sampleRatioLabel, shiftFader, shiftLabel,
        driveFader, driveLabel, widthFader, widthLabel,
        lowPassKnob, lowPassResKnob, highPassKnob, highPassResKnob, mixKnob, inputKnob, outputKnob,
        levelMeter, presetBox, saveButton, deleteButton, previousButton, nextButton,
        hpfButton, lpfButton, diskButton, powerButton, machinePowerButton,
        typeA, typeB, typeC, typeD, typeE, typeF,
        numChildren
    };

    const juce::Rectangle<int> designBounds[numChildren] = {
        { 166, 296, 143, 474 }, { 150, 224, 200, 40 }, { 376, 296, 142, 474 }, { 358, 224, 200, 40 },
        { 587, 296, 142, 474 }, { 565, 224, 200, 40 }, { 799, 296, 142, 474 }, { 770, 224, 200, 40 },
        { 1008, 296, 142, 474 }, { 977, 224, 200, 40 },
        { 1329, 276, 153, 153 }, { 1592, 201, 155, 154 }, { 1328, 643, 154, 152 }, { 1592, 565, 155, 151 },
        { 1590, 885, 173, 149 }, { 1325, 935, 166, 151 }, { 1325, 1168, 165, 151 },
        { 1599, 1097, 156, 274 }, { 170, 1316, 350, 40 },
        { 649, 1314, 44, 44 }, { 721, 1314, 44, 44 }, { 548, 1324, 20, 25 }, { 578, 1324, 20, 25 },
        { 1458, 535, 75, 75 }, { 1736, 427, 75, 75 }, { 141, 1082, 618, 173 }, { 920, 1269, 137, 137 }, { 128, 847, 117, 146 },
        { 248, 831, 167, 178 }, { 390, 831, 178, 178 }, { 544, 831, 178, 178 }, { 697, 831, 178, 178 }, { 848, 831, 178, 178 }, { 999, 831, 178, 178 },
    };

    const char* const switchParameters[] = { ID::lpfPower, ID::hpfPower, ID::powerPower, ID::MpowerPower, ID::diskPower,
                                             ID::typeAbutton, ID::typeBbutton, ID::typeCbutton, ID::typeDbutton, ID::typeEbutton, ID::typeFbutton };

    /** A processor in a temporary home and the window's settings held for the test. */
    struct EditorFixture
    {
        std::unique_ptr<TessaformAudioProcessorEditor> open()
        {
            return std::make_unique<TessaformAudioProcessorEditor> (p);
        }

        /** Decodes the artwork before the settings are taken, so that test processes
            waiting for the settings do not also wait for each other's decoding. */
        static std::vector<juce::Image> decodeArtwork()
        {
            std::vector<juce::Image> images;

            for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            {
                int size = 0;

                if (juce::String (BinaryData::namedResourceList[i]).endsWith ("_png"))
                    if (const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size))
                        images.push_back (juce::ImageCache::getFromMemory (data, size));
            }

            return images;
        }

        std::vector<juce::Image> artwork = decodeArtwork();
        ScopedWindowSettings settings;
        ScopedTemporaryHome home;
        TessaformAudioProcessor p;
    };

    template <typename Type = juce::Component>
    Type& child (juce::Component& editor, Child index)
    {
        auto* c = dynamic_cast<Type*> (editor.getChildComponent (index));
        EXPECT_NE (c, nullptr) << "child " << index;
        return *c;
    }

    juce::Button& button (juce::Component& editor, Child index) { return child<juce::Button> (editor, index); }

    std::map<juce::String, float> switchStates (TessaformAudioProcessor& p)
    {
        std::map<juce::String, float> states;
        for (const auto* id : switchParameters)
            states[id] = getParameter (p, id);
        return states;
    }

    juce::String labelText (juce::Component& editor, Child label)
    {
        return dynamic_cast<juce::Label&> (*editor.getChildComponent (label)->getChildComponent (0)).getText();
    }

    /** Builds the window as some hosts do: on a thread of their own, holding the message
        thread's lock meanwhile (the framework's VST3 wrapper on Linux, until the view is
        attached), so that the attachments' first updates arrive later as messages. */
    std::unique_ptr<juce::AudioProcessorEditor> openOnAHostThread (TessaformAudioProcessor& p)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::atomic<bool> built { false };

        std::thread host ([&]
        {
            const juce::MessageManagerLock lock;
            editor.reset (p.createEditor());
            built = true;
        });

        while (! built.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        host.join();
        return editor;
    }

    /** Drags the window's corner resizer by (dx, dy), as a user does. */
    void dragCorner (juce::Component& editor, float dx, float dy)
    {
        auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (editor.getChildComponent (numChildren));
        ASSERT_NE (corner, nullptr);

        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> start;
        auto& component = static_cast<juce::Component&> (*corner);
        component.mouseDown ({ source, start, {}, 1.0f, 0, 0, 0, 0, corner, corner, now, start, now, 1, false });
        component.mouseDrag ({ source, { dx, dy }, {}, 1.0f, 0, 0, 0, 0, corner, corner, now, start, now, 1, true });
    }

    /** Where a fader's cap is drawn, in rows of its frame: the mean row of the pixels that
        differ from the empty slot, found as each pixel's median over the strip's 129
        frames (the cap covers any one pixel in few of them). */
    class FaderCapFinder
    {
    public:
        FaderCapFinder (const juce::Image& strip, int frameWidth, int frameHeight)
            : width (frameWidth), height (frameHeight)
        {
            const auto argb = strip.convertedToFormat (juce::Image::ARGB);
            const juce::Image::BitmapData data (argb, juce::Image::BitmapData::readOnly);
            std::vector<int> values (129);

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    for (int frame = 0; frame < 129; ++frame)
                        values[(size_t) frame] = brightness (data, x, frame * height + y);

                    std::nth_element (values.begin(), values.begin() + 64, values.end());
                    slot.push_back (values[64]);
                }
        }

        /** The cap's row in a rendering of the fader at its design size. */
        float capRow (const juce::Image& rendered) const
        {
            const auto argb = rendered.convertedToFormat (juce::Image::ARGB);
            const juce::Image::BitmapData data (argb, juce::Image::BitmapData::readOnly);
            double rows = 0.0, count = 0.0;

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (std::abs (brightness (data, x, y) - slot[(size_t) (y * width + x)]) > 40)
                    {
                        rows += y;
                        count += 1.0;
                    }

            return count > 0.0 ? (float) (rows / count) : -1.0f;
        }

    private:
        static int brightness (const juce::Image::BitmapData& data, int x, int y)
        {
            const auto* pixel = data.getPixelPointer (x, y);
            return pixel[0] + pixel[1] + pixel[2] + pixel[3];
        }

        int width, height;
        std::vector<int> slot;
    };

    /** Drags upwards from a point of a window that is on the desktop, in ten moves. */
    void dragUpwards (juce::Component& window, juce::Point<float> start, float distance, juce::ModifierKeys modifiers = {})
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);

        static juce::int64 time = juce::Time::currentTimeMillis() + 500000;
        time += 1000; // far apart from any other click

        // The keys held come from the framework's record of the keyboard, as for real events.
        const auto keysBefore = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = modifiers;

        using Type = juce::MouseInputSource::InputSourceType;
        const auto pressure = juce::MouseInputSource::defaultPressure;
        const auto down = modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent (Type::mouse, start, modifiers, pressure, 0.0f, time);
        peer->handleMouseEvent (Type::mouse, start, down, pressure, 0.0f, time += 10);

        for (int step = 1; step <= 10; ++step)
            peer->handleMouseEvent (Type::mouse, start - juce::Point<float> (0.0f, distance * (float) step / 10.0f), down, pressure, 0.0f, time += 10);

        peer->handleMouseEvent (Type::mouse, start - juce::Point<float> (0.0f, distance), modifiers, pressure, 0.0f, time += 10);
        juce::ModifierKeys::currentModifiers = keysBefore;
    }

    void doubleClickAt (juce::Component& window, juce::Point<float> position)
    {
        using Type = juce::MouseInputSource::InputSourceType;
        const auto pressure = juce::MouseInputSource::defaultPressure;
        const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        auto time = juce::Time::currentTimeMillis() + 100000;
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleMouseEvent (Type::mouse, position, {}, pressure, 0.0f, time);

        for (int i = 0; i < 2; ++i)
        {
            peer->handleMouseEvent (Type::mouse, position, down, pressure, 0.0f, time += 10);
            peer->handleMouseEvent (Type::mouse, position, {}, pressure, 0.0f, time += 10);
        }
    }
} // namespace

TEST (Editor, LayoutAtFullAndHalfSize)
{
    EditorFixture f;

    for (const auto& [stored, width, height, scale] : { std::tuple<const char*, int, int, float> { "1.0", 1914, 1522, 1.0f },
                                                        std::tuple<const char*, int, int, float> { "0.5", 957, 761, 0.5f } })
    {
        f.settings.storeSizeRatio (stored);
        auto editor = f.open();
        EXPECT_EQ (editor->getWidth(), width);
        EXPECT_EQ (editor->getHeight(), height);

        // Our 34 children in z-order, then the corner resizer above them: no logo, nothing else.
        ASSERT_EQ (editor->getNumChildComponents(), numChildren + 1);
        EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (editor->getChildComponent (numChildren)), nullptr);

        for (int i = 0; i < numChildren; ++i)
        {
            auto* c = editor->getChildComponent (i);
            EXPECT_EQ (c->getBounds(), designBounds[i]) << "child " << i;
            EXPECT_TRUE (c->getTransform() == juce::AffineTransform::scale (scale)) << "child " << i;
            EXPECT_TRUE (c->isVisible()) << "child " << i;
        }

        EXPECT_EQ (editor->getLocalArea (editor->getChildComponent (mixKnob), editor->getChildComponent (mixKnob)->getLocalBounds()),
                   (designBounds[mixKnob].toFloat() * scale).getSmallestIntegerContainer());
    }

    const juce::String names[] = { "Save Button", "Delete Button", "Previous Preset Button", "Next Preset Button", "hpf Button", "lpf Button",
                                   "disk Button", "poweR Button", "MpoweR Button", "typeA Button", "typeB Button", "typeC Button",
                                   "typeD Button", "typeE Button", "typeF Button" };
    auto editor = f.open();

    for (int i = saveButton; i <= typeF; ++i)
        EXPECT_EQ (editor->getChildComponent (i)->getName(), names[i - saveButton]);

    EXPECT_EQ (editor->getChildComponent (bitrateFader)->getName(), ID::bitrateKnob);
    EXPECT_EQ (editor->getChildComponent (sampleRatioFader)->getName(), ID::sampleRatioKnob);

    // The processor hands out this window.
    std::unique_ptr<juce::AudioProcessorEditor> created (f.p.createEditor());
    EXPECT_NE (dynamic_cast<TessaformAudioProcessorEditor*> (created.get()), nullptr);
}

TEST (Editor, RemembersItsSize)
{
    EditorFixture f;

    // Nothing stored: half size, and 0.5 is written.
    {
        auto editor = f.open();
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 957, 761));
    }
    EXPECT_EQ (f.settings.readSizeRatio().getDoubleValue(), 0.5);

    // Resized to 1500 wide, then closed at once: the width / 1914 in single precision is kept.
    {
        auto editor = f.open();
        editor->setSize (1500, 1193);
    }
    EXPECT_EQ (f.settings.readSizeRatio().getDoubleValue(), (double) (1500.0f / 1914.0f));
    EXPECT_EQ (f.settings.readSizeRatio().getDoubleValue(), 0.7836990356445312);

    auto editor = f.open();
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 1193);
}

// A window sized with its corner, or by the host within the size rules, reopens at exactly
// that size, however often it is closed and opened again.
TEST (Editor, ReopensAtExactlyItsSize)
{
    EditorFixture f;

    for (const auto dx : { -1.0f, -7.0f, -409.0f, -414.0f, -700.0f, -957.0f, -1201.0f, -1436.0f })
    {
        juce::Rectangle<int> sized;

        {
            f.settings.storeSizeRatio ("1.0");
            auto editor = f.open();
            dragCorner (*editor, dx, dx * 1522.0f / 1914.0f);
            sized = editor->getBounds();
        }

        for (int reopening = 1; reopening <= 3; ++reopening)
        {
            auto editor = f.open();
            EXPECT_EQ (editor->getBounds().toString(), sized.toString()) << "dragged by " << dx << ", reopened " << reopening << " times";
        }
    }

    // The host sets a size the rules allow: the width, and the height the ratio gives it.
    for (const auto width : { 478, 1000, 1203, 1505, 1913 })
    {
        const juce::Rectangle<int> sized (width, juce::roundToInt (width / (1914.0 / 1522.0)));

        {
            auto editor = f.open();
            editor->setSize (sized.getWidth(), sized.getHeight());
        }

        for (int reopening = 1; reopening <= 3; ++reopening)
        {
            auto editor = f.open();
            EXPECT_EQ (editor->getBounds().toString(), sized.toString()) << "reopened " << reopening << " times";
        }
    }
}

// A damaged stored ratio opens the window within its limits.
TEST (Editor, DamagedSizeRatioIsLimited)
{
    EditorFixture f;

    const std::tuple<const char*, int, int> cases[] = {
        { "0", 478, 380 }, { "-2.5", 478, 380 }, { "lots", 478, 380 }, { "nan", 478, 380 },
        { "1.7", 1914, 1522 }, { "inf", 1914, 1522 }, { "0.2497", 478, 380 }, { "0.75", 1436, 1142 },
    };

    for (const auto& [stored, width, height] : cases)
    {
        f.settings.storeSizeRatio (stored);
        auto editor = f.open();
        EXPECT_EQ (editor->getWidth(), width) << stored;
        EXPECT_EQ (editor->getHeight(), height) << stored;
    }
}

TEST (Editor, CornerResizerKeepsLimitsAndRatio)
{
    EditorFixture f;
    auto editor = f.open();
    auto drag = [&editor] (float dx, float dy) { dragCorner (*editor, dx, dy); };

    const std::tuple<float, float, int, int> cases[] = {
        { -5000.0f, -5000.0f, 478, 380 }, { 5000.0f, 5000.0f, 1914, 1522 }, { -400.0f, -318.0f, 1514, 1204 },
    };

    for (const auto& [dx, dy, width, height] : cases)
    {
        editor->setSize (1914, 1522);
        drag (dx, dy);
        EXPECT_NEAR (editor->getWidth(), width, 1) << dx << ", " << dy;
        EXPECT_NEAR (editor->getHeight(), height, 1) << dx << ", " << dy;
    }

    // Whatever the drag, the window stays within its limits and at its ratio.
    for (const auto& [dx, dy] : { std::pair<float, float> { -2000.0f, 3000.0f }, { 3000.0f, -2000.0f }, { -700.0f, 0.0f },
                                  { 0.0f, -900.0f }, { -1200.0f, -100.0f }, { 100.0f, -1000.0f } })
    {
        editor->setSize (1000, 795);
        drag (dx, dy);
        EXPECT_GE (editor->getWidth(), 478) << dx << ", " << dy;
        EXPECT_LE (editor->getWidth(), 1914) << dx << ", " << dy;
        EXPECT_GE (editor->getHeight(), 380) << dx << ", " << dy;
        EXPECT_LE (editor->getHeight(), 1522) << dx << ", " << dy;
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1914.0 / 1522.0, 0.005) << dx << ", " << dy;
    }
}

TEST (Editor, ControlsFollowParametersAndLabelsFill)
{
    EditorFixture f;
    setParameter (f.p, ID::bitrateKnob, 4.0f);
    setParameter (f.p, ID::sampleRatioKnob, 0.0f);
    setParameter (f.p, ID::shiftKnob, 0.0f);
    setParameter (f.p, ID::driveKnob, 1.0f);
    auto editor = f.open();

    auto labelText = [&editor] (Child label) { return dynamic_cast<juce::Label*> (editor->getChildComponent (label)->getChildComponent (0))->getText(); };

    // Every label shows its value at once, also where the attachment found its fader at the
    // parameter's value already (the bit fader at 4, the sample-rate fader at 0).
    EXPECT_EQ (labelText (bitrateLabel), "4");
    EXPECT_EQ (labelText (sampleRatioLabel), "2000 Hz ");
    EXPECT_EQ (labelText (shiftLabel), "0.000");
    EXPECT_EQ (labelText (driveLabel), "1.00");
    EXPECT_EQ (labelText (widthLabel), "0.00");

    // Host automation, a state restore and a preset load all move the controls.
    setParameter (f.p, ID::bitrateKnob, 9.0f);
    EXPECT_EQ (child<juce::Slider> (*editor, bitrateFader).getValue(), 9.0);
    EXPECT_EQ (labelText (bitrateLabel), "9");

    const auto saved = getState (f.p);
    setParameter (f.p, ID::mixGainKnob, 25.0f);
    setParameter (f.p, ID::lpfPower, 1.0f);
    EXPECT_EQ (child<juce::Slider> (*editor, mixKnob).getValue(), 25.0);
    EXPECT_TRUE (button (*editor, lpfButton).getToggleState());

    f.p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (child<juce::Slider> (*editor, mixKnob).getValue(), 100.0);
    EXPECT_FALSE (button (*editor, lpfButton).getToggleState());

    f.p.getPresetManager().loadPreset (f.home.getPresets().getChildFile ("Default.rcp"));
    EXPECT_EQ (child<juce::Slider> (*editor, bitrateFader).getValue(), 24.0);
    EXPECT_EQ (child<juce::Slider> (*editor, driveFader).getValue(), 0.0);
}

// Opening the window changes no parameter, whichever thread builds it, and the shift, drive
// and width labels show their values at once, 0.1 included.
TEST (Editor, OpeningChangesNoParameterAndTheLabelsShowTheValues)
{
    struct Case
    {
        float shift, drive, width;
        const char* texts[3];
    };

    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, { "0.000", "0.00", "0.00" } }, // the defaults
        { 0.1f, 0.1f, 0.1f, { "0.100", "0.10", "0.10" } },
        { -3.5f, 1.5f, -0.4f, { "-3.500", "1.50", "-0.40" } },
    };

    EditorFixture f;
    setParameter (f.p, ID::bitrateKnob, 12.0f);
    setParameter (f.p, ID::sampleRatioKnob, 0.5f);

    for (const auto& c : cases)
    {
        setParameter (f.p, ID::shiftKnob, c.shift);
        setParameter (f.p, ID::driveKnob, c.drive);
        setParameter (f.p, ID::widthKnob, c.width);
        const auto before = getState (f.p);

        for (const auto onHostThread : { false, true })
        {
            SCOPED_TRACE (juce::String (c.texts[0]) + (onHostThread ? ", built on a host thread" : ""));
            auto editor = onHostThread ? openOnAHostThread (f.p) : f.open();
            ASSERT_NE (editor, nullptr);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

            EXPECT_EQ (getState (f.p), before);
            EXPECT_EQ (labelText (*editor, bitrateLabel), "12");
            EXPECT_EQ (labelText (*editor, sampleRatioLabel), "25000 Hz ");
            EXPECT_EQ (labelText (*editor, shiftLabel), juce::String (c.texts[0]));
            EXPECT_EQ (labelText (*editor, driveLabel), juce::String (c.texts[1]));
            EXPECT_EQ (labelText (*editor, widthLabel), juce::String (c.texts[2]));
        }
    }
}

// The sample-rate label's text depends on the host rate, which changes without a parameter
// moving: a prepare at another rate, made on a host thread, reaches the open window.
TEST (Editor, SampleRateLabelFollowsTheHostRate)
{
    EditorFixture f;
    auto editor = f.open();
    EXPECT_EQ (labelText (*editor, sampleRatioLabel), "48000 Hz "); // not prepared yet

    for (const auto rate : { 44100.0, 96000.0, 48000.0 })
    {
        std::thread host ([&] { prepare (f.p, rate, 512); });
        host.join();

        const auto expected = juce::String ((int) rate) + " Hz ";

        for (int waited = 0; waited < 2000 && labelText (*editor, sampleRatioLabel) != expected; waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_EQ (labelText (*editor, sampleRatioLabel), expected);
    }
}

TEST (Editor, DoubleClickReturnsToTheDefault)
{
    EditorFixture f;
    setParameter (f.p, ID::lpfresKnob, 0.5f);
    setParameter (f.p, ID::hpfresKnob, 0.5f);
    setParameter (f.p, ID::bitrateKnob, 8.0f);
    setParameter (f.p, ID::outputGainKnob, -12.0f);
    auto editor = f.open();
    ScopedDesktopWindow window (*editor);

    const std::tuple<Child, const char*, float> cases[] = {
        { lowPassResKnob, ID::lpfresKnob, 0.08f }, { highPassResKnob, ID::hpfresKnob, 0.08f },
        { bitrateFader, ID::bitrateKnob, 24.0f }, { outputKnob, ID::outputGainKnob, 0.0f },
    };

    for (const auto& [control, id, expected] : cases)
    {
        auto& c = *editor->getChildComponent (control);
        doubleClickAt (*editor, editor->getLocalArea (&c, c.getLocalBounds()).toFloat().getCentre());
        EXPECT_FLOAT_EQ (getParameter (f.p, id), expected) << id;
    }
}

// A fader's cap follows the pointer: a drag moves the cap as far as the pointer, within 10 %,
// at every window size, for a short drag and over most of its travel. (The bit fader moves in
// 20 steps of 17 units, so only the long drag is measured on it.) With Ctrl held, a fader fine
// enough for it (the shift fader here) drags in the framework's fine mode, far slower.
TEST (Editor, FaderCapFollowsThePointer)
{
    struct Fader
    {
        Child child;
        const char* resource;
        int frameWidth, frameHeight;
        bool stepped;
    };

    const Fader faders[] = {
        { bitrateFader, "Fader_Bit_143x474px_png", 143, 474, true },
        { sampleRatioFader, "Fader_Sample_Rate_142x474px_png", 142, 474, false },
        { shiftFader, "Fader_Shift_142x472px_png", 142, 472, false },
        { driveFader, "Fader_Drive_142x474px_png", 142, 474, false },
        { widthFader, "Fader_Width_142x474px_png", 142, 474, false },
    };

    std::vector<FaderCapFinder> finders;

    for (const auto& fader : faders)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (fader.resource, size);
        ASSERT_NE (data, nullptr) << fader.resource;
        finders.emplace_back (juce::ImageCache::getFromMemory (data, size), fader.frameWidth, fader.frameHeight);
    }

    EditorFixture f;

    for (const auto* stored : { "0.2497", "0.5", "0.75", "1.0" })
    {
        f.settings.storeSizeRatio (stored);
        auto editor = f.open();
        ScopedDesktopWindow window (*editor);
        const auto scale = (float) editor->getWidth() / 1914.0f;

        for (size_t i = 0; i < std::size (faders); ++i)
        {
            auto& slider = child<juce::Slider> (*editor, faders[i].child);
            const auto& finder = finders[i];

            for (const auto pointer : { 40.0f, 0.45f * (float) faders[i].frameHeight * scale })
            {
                if (faders[i].stepped && pointer == 40.0f)
                    continue;

                SCOPED_TRACE (juce::String (slider.getName()) + " at " + stored + ", a drag of " + juce::String (pointer) + " px");
                slider.setValue (slider.getMinimum() + 0.1 * (slider.getMaximum() - slider.getMinimum()), juce::sendNotificationSync);
                const auto startRow = finder.capRow (renderComponent (slider));
                ASSERT_GE (startRow, 0.0f);

                dragUpwards (*editor, editor->getLocalPoint (&slider, juce::Point<float> (71.0f, startRow)), pointer);
                const auto moved = (startRow - finder.capRow (renderComponent (slider))) * scale;
                EXPECT_NEAR (moved / pointer, 1.0f, 0.1f) << "the cap moved " << moved << " px";
            }
        }

        if (editor->getWidth() == 957)
        {
            auto& shift = child<juce::Slider> (*editor, shiftFader);
            const auto& finder = finders[2];
            shift.setValue (-20.0, juce::sendNotificationSync);
            const auto startRow = finder.capRow (renderComponent (shift));
            dragUpwards (*editor, editor->getLocalPoint (&shift, juce::Point<float> (71.0f, startRow)), 40.0f,
                         juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
            const auto moved = (startRow - finder.capRow (renderComponent (shift))) * scale;
            EXPECT_LT (moved, 10.0f) << "with Ctrl held";
            EXPECT_GT (shift.getValue(), -20.0) << "with Ctrl held";
        }
    }
}

// The knobs' value bubble scales with the window like everything else: at every size it takes
// the same part of the window, so at the smallest size the mix knob's bubble no longer covers
// the input knob beside it.
TEST (Editor, KnobBubbleScalesWithTheWindow)
{
    EditorFixture f;

    for (const auto* stored : { "0.2497", "0.5", "1.0" })
    {
        SCOPED_TRACE (stored);
        f.settings.storeSizeRatio (stored);
        auto editor = f.open();
        const auto scale = (float) editor->getWidth() / 1914.0f;

        auto& mix = child<FadeinPopupSlider> (*editor, mixKnob);
        mix.mouseEnter (mouseEventOn (mix));
        auto& bubble = mix.getNumberPopup();
        ASSERT_TRUE (bubble.isVisible());

        // Left of the knob, 198 x 110 design units with its arrow tip on the knob's edge.
        const auto shown = editor->getLocalArea (&bubble, bubble.getLocalBounds().toFloat());
        const auto expected = juce::Rectangle<float> (1402.0f, 904.0f, 198.0f, 110.0f) * scale;
        EXPECT_NEAR (shown.getX(), expected.getX(), 0.01f);
        EXPECT_NEAR (shown.getY(), expected.getY(), 0.01f);
        EXPECT_NEAR (shown.getWidth(), expected.getWidth(), 0.01f);
        EXPECT_NEAR (shown.getHeight(), expected.getHeight(), 0.01f);

        auto& input = *editor->getChildComponent (inputKnob);
        const auto inputArea = editor->getLocalArea (&input, input.getLocalBounds().toFloat());
        const auto covered = shown.getIntersection (inputArea);
        EXPECT_LT (covered.getWidth() * covered.getHeight(), inputArea.getWidth() * inputArea.getHeight() / 3.0f);

        mix.mouseExit (mouseEventOn (mix));
    }
}

TEST (Editor, MachineButtonsFormOneRadioGroup)
{
    {
        // Opened with A and C on: the later one wins and switches A off with its parameter.
        EditorFixture f;
        setParameter (f.p, ID::typeAbutton, 1.0f);
        setParameter (f.p, ID::typeCbutton, 1.0f);
        auto editor = f.open();
        EXPECT_TRUE (button (*editor, typeC).getToggleState());
        EXPECT_FALSE (button (*editor, typeA).getToggleState());
        EXPECT_EQ (getParameter (f.p, ID::typeAbutton), 0.0f);
        EXPECT_EQ (getParameter (f.p, ID::typeCbutton), 1.0f);
    }

    EditorFixture f;
    setParameter (f.p, ID::typeAbutton, 0.0f);
    setParameter (f.p, ID::typeBbutton, 1.0f);
    auto editor = f.open();
    ScopedDesktopWindow window (*editor);

    for (int i = typeA; i <= typeF; ++i)
        EXPECT_EQ (button (*editor, (Child) i).getRadioGroupId(), 42);

    // The host switching D on lights D and switches B off with its parameter.
    setParameter (f.p, ID::typeDbutton, 1.0f);
    EXPECT_TRUE (button (*editor, typeD).getToggleState());
    EXPECT_FALSE (button (*editor, typeB).getToggleState());
    EXPECT_EQ (getParameter (f.p, ID::typeBbutton), 0.0f);

    // Clicking the lit button changes nothing.
    auto before = switchStates (f.p);
    clickOn (*editor, button (*editor, typeD));
    EXPECT_EQ (switchStates (f.p), before);

    // A click on an unlit button lights it and darkens the lit one, parameters included.
    clickOn (*editor, button (*editor, typeF));
    EXPECT_EQ (getParameter (f.p, ID::typeFbutton), 1.0f);
    EXPECT_EQ (getParameter (f.p, ID::typeDbutton), 0.0f);
    EXPECT_FALSE (button (*editor, typeD).getToggleState());

    // The strip where A and B overlap belongs to B, which lies above.
    clickAt (*editor, juce::Point<float> (400.0f, 920.0f) * 0.5f);
    EXPECT_EQ (getParameter (f.p, ID::typeBbutton), 1.0f);
    EXPECT_EQ (getParameter (f.p, ID::typeAbutton), 0.0f);
    EXPECT_EQ (getParameter (f.p, ID::typeFbutton), 0.0f);
}

TEST (Editor, EachSwitchChangesOnlyItsOwnParameter)
{
    EditorFixture f;
    setParameter (f.p, ID::powerPower, 0.0f);
    setParameter (f.p, ID::diskPower, 1.0f);
    auto editor = f.open();
    ScopedDesktopWindow window (*editor);

    EXPECT_FALSE (button (*editor, powerButton).getToggleState());
    EXPECT_TRUE (button (*editor, diskButton).getToggleState());

    const std::pair<Child, const char*> switches[] = {
        { powerButton, ID::powerPower }, { diskButton, ID::diskPower }, { machinePowerButton, ID::MpowerPower },
        { lpfButton, ID::lpfPower }, { hpfButton, ID::hpfPower },
    };

    for (const auto& [control, id] : switches)
    {
        for (int click = 0; click < 2; ++click)
        {
            auto expected = switchStates (f.p);
            expected[id] = expected[id] > 0.5f ? 0.0f : 1.0f;
            clickOn (*editor, button (*editor, control));
            EXPECT_EQ (switchStates (f.p), expected) << id;
            EXPECT_EQ (button (*editor, control).getToggleState(), expected[id] > 0.5f) << id;
        }
    }

    // Host automation of one switch flips only that switch.
    auto expected = switchStates (f.p);
    expected[ID::lpfPower] = 1.0f - expected[ID::lpfPower];
    setParameter (f.p, ID::lpfPower, expected[ID::lpfPower]);
    EXPECT_EQ (switchStates (f.p), expected);

    for (const auto& [control, id] : switches)
        EXPECT_EQ (button (*editor, control).getToggleState(), expected[id] > 0.5f) << id;
}

TEST (Editor, PresetButtonsDriveThePresetBox)
{
    EditorFixture f;
    auto& manager = f.p.getPresetManager();
    const auto saved = f.home.getPresets().getChildFile ("Saved.rcp");
    manager.askUserForFile = [&saved] (bool, const juce::File&) { return saved; };

    auto editor = f.open();
    ScopedDesktopWindow window (*editor);
    auto& box = child<PresetBox> (*editor, presetBox);

    clickOn (*editor, button (*editor, saveButton));
    dispatchPendingMessages();
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_EQ (box.getText(), "Saved");

    clickOn (*editor, button (*editor, previousButton));
    dispatchPendingMessages();
    EXPECT_EQ (box.getText(), "Default");

    clickOn (*editor, button (*editor, nextButton));
    dispatchPendingMessages();
    EXPECT_EQ (box.getText(), "Saved");

    clickOn (*editor, button (*editor, deleteButton));
    dispatchPendingMessages();
    EXPECT_FALSE (saved.exists());
    EXPECT_EQ (box.getNumItems(), 1);
}

// The host may delete the window while the save or the load dialog runs its modal loop,
// or destroy the whole instance. What the user then confirms is still saved or loaded,
// and nothing of the window is touched afterwards.
TEST (Editor, TheWindowOrTheInstanceClosedDuringAPresetDialog)
{
    const auto artwork = EditorFixture::decodeArtwork();
    ScopedWindowSettings settings;
    ScopedTemporaryHome home;
    ignoreXErrors();

    const auto saved = home.getPresets().getChildFile ("Saved Meanwhile.rcp");
    const auto target = home.getPresets().getChildFile ("Target.rcp");
    const auto vanishing = home.getPresets().getChildFile ("Vanishing.rcp");

    for (const auto closesInstance : { false, true })
    {
        for (const auto saves : { true, false })
        {
            SCOPED_TRACE (juce::String (saves ? "save" : "load") + (closesInstance ? ", instance closed" : ", window closed"));
            saved.deleteFile();

            auto p = std::make_unique<TessaformAudioProcessor>();
            auto& manager = p->getPresetManager();
            PresetReports reports (manager);

            setParameter (*p, ID::driveKnob, 1.5f);
            ASSERT_TRUE (manager.savePreset (nullptr, vanishing));
            ASSERT_TRUE (manager.savePreset (nullptr, target));
            setParameter (*p, ID::driveKnob, 0.25f);

            auto editor = std::make_unique<TessaformAudioProcessorEditor> (*p);
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            editor->setVisible (true);
            auto& box = child<PresetBox> (*editor, presetBox);

            int dialogs = 0;
            manager.askUserForFile = [&] (bool forSaving, const juce::File&)
            {
                ++dialogs;
                editor.reset();

                if (closesInstance)
                    p.reset();

                return forSaving ? saved : target;
            };

            if (saves)
            {
                clickOn (*editor, button (*editor, saveButton));
            }
            else
            {
                // An entry whose file has gone asks for another file.
                ASSERT_TRUE (vanishing.deleteFile());
                box.setSelectedItemIndex (manager.presetFiles.indexOf (vanishing), juce::sendNotificationAsync);
            }

            dispatchPendingMessages();
            ASSERT_EQ (dialogs, 1);
            EXPECT_EQ (editor, nullptr);
            EXPECT_EQ (p == nullptr, closesInstance);
            EXPECT_TRUE (reports.saves.empty() && reports.loads.empty());

            if (saves)
            {
                ASSERT_TRUE (saved.existsAsFile());
                juce::MemoryBlock bytes;
                saved.loadFileAsData (bytes);
                const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
                EXPECT_EQ (tree.getProperty ("Current_Selected_Preset"), juce::var ("Saved Meanwhile"));
                EXPECT_FLOAT_EQ ((float) tree.getChildWithProperty ("id", ID::driveKnob).getProperty ("value"), 0.25f);
            }

            if (p != nullptr)
            {
                EXPECT_FLOAT_EQ (getParameter (*p, ID::driveKnob), saves ? 0.25f : 1.5f);
                EXPECT_EQ (p->getValueTreeState().state.getProperty ("Current_Selected_Preset"),
                           juce::var (saves ? "Saved Meanwhile" : "Target"));
            }
        }
    }
}

TEST (Editor, SnapshotsShowOnlyTheDesign)
{
    EditorFixture f;
    const auto folder = getSnapshotFolder();
    ASSERT_TRUE (folder.createDirectory());

    const auto background = juce::ImageCache::getFromMemory (BinaryData::Crundel_BG_png, BinaryData::Crundel_BG_pngSize);

    for (const auto* stored : { "0.5", "1.0" })
    {
        f.settings.storeSizeRatio (stored);
        auto editor = f.open();
        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        const auto file = folder.getChildFile ("editor-" + juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, stream));

        // Where no child lies, the window shows the panel and nothing else: at full size
        // the panel's own pixels, at half size the mean of the 2 x 2 panel pixels that
        // each window pixel covers (the framework's resampling rounds it by 2 levels at
        // most). A child's edge pixels may be partly covered: they are left out too.
        juce::RectangleList<int> children;

        for (auto* c : editor->getChildren())
            children.addWithoutMerging (c->getBoundsInParent().expanded (1));

        const auto scale = 1914 / editor->getWidth();
        const auto tolerance = scale == 1 ? 0 : 2;
        int compared = 0, differing = 0;
        juce::String firstDifference;

        for (int y = 0; y < snapshot.getHeight(); ++y)
        {
            for (int x = 0; x < snapshot.getWidth(); ++x)
            {
                if (children.containsPoint ({ x, y }))
                    continue;

                int sums[4] = {};

                for (int dy = 0; dy < scale; ++dy)
                {
                    for (int dx = 0; dx < scale; ++dx)
                    {
                        const auto panel = background.getPixelAt (x * scale + dx, y * scale + dy);
                        sums[0] += panel.getAlpha();
                        sums[1] += panel.getRed();
                        sums[2] += panel.getGreen();
                        sums[3] += panel.getBlue();
                    }
                }

                const auto shown = snapshot.getPixelAt (x, y);
                const int components[] = { shown.getAlpha(), shown.getRed(), shown.getGreen(), shown.getBlue() };
                ++compared;

                for (int k = 0; k < 4; ++k)
                {
                    if (std::abs (components[k] * scale * scale - sums[k]) > tolerance * scale * scale)
                    {
                        if (differing++ == 0)
                            firstDifference << "(" << x << ", " << y << ") shows " << shown.toDisplayString (true);

                        break;
                    }
                }
            }
        }

        EXPECT_GT (compared, snapshot.getWidth() * snapshot.getHeight() / 2);
        EXPECT_EQ (differing, 0) << "of " << compared << " pixels, first at " << firstDifference;
    }
}
