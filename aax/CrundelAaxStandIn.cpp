// Puts the plug-in's shared audio code behind C entry points that a test drives the way a host
// drives an AAX wrapper. One module-wide state holds a nesting startup count, the framework
// initialiser, the layouts found by the last description and a count of live processors.
// ACFRegisterPlugin fills that layout list, and both ACFRegisterComponent and the factory's
// createInstance look plug-in IDs up in it, so they need a description first. Each instance owns
// one processor, which prepare, process, release and the state calls use. Shutdown and
// ACFCanUnloadNow report busy while any processor counted by createProcessor is still alive.
#define CRUNDEL_AAX_BUILDING_MODULE 1
#include "CrundelAaxStandIn.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

/*
    The AAX stand-in module: the plug-in's shared code behind ACF-named entry points with
    signatures of our own. Every processor it makes comes from the framework's
    createPluginFilterOfType with the AAX wrapper type, as the framework's AAX wrapper
    does: one short-lived processor to describe the effect, one per effect instance.
*/
namespace
{
    // ACFGetSDKVersion reports this number, and the tests expect 1.
    constexpr uint32_t interfaceVersion = 1;

    // Handed out by pointer from ACFGetSDKVersion; it is a string literal, so the pointer stays
    // valid while the module is loaded.
    constexpr const char* sdkVersionText = "Crundel3 AAX stand-in interface 1: built without the AAX SDK, "
                                           "not loadable by AAX hosts";

    constexpr const char* standInNotice = "stand-in: built without the AAX SDK; not an AAX plug-in";

    //==============================================================================
    /** A layout of the description, with the channel sets an instance for it uses. */
    struct RegisteredLayout
    {
        // The part that ACFRegisterPlugin and ACFRegisterComponent copy out to callers.
        CrundelAaxLayout info;
        // Kept beside the counts and names because createInstance needs the exact sets to lay out
        // a new processor's main buses.
        juce::AudioChannelSet input, output;
    };

    // Shared by every entry point and by the deleter of every processor.
    struct ModuleState
    {
        // Startups not yet matched by a successful ACFShutdown; the framework lives while this is
        // above zero.
        int numStartups = 0;
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
        // Replaced by each ACFRegisterPlugin and cleared by the last shutdown, so a restarted
        // module must be described again.
        std::vector<RegisteredLayout> layouts;
        // Raised in createProcessor and lowered in ProcessorDeleter, so it covers the describing
        // processor as well as every instance's.
        std::atomic<int> numLiveProcessors { 0 };
    };

    // A function-local static is built on first use, so any entry point may be the first one
    // called.
    ModuleState& getModuleState()
    {
        static ModuleState state;
        return state;
    }

    /** Deletes a processor made by createProcessor and keeps the live count. */
    struct ProcessorDeleter
    {
        // The count drops only after the delete has finished, so a reader of the count never sees
        // zero while a destructor is still running.
        void operator() (juce::AudioProcessor* processor) const
        {
            delete processor;
            --getModuleState().numLiveProcessors;
        }
    };

    using ProcessorPtr = std::unique_ptr<juce::AudioProcessor, ProcessorDeleter>;

    /** Creates a processor the way the framework's AAX wrapper does; null when the framework gives none. */
    ProcessorPtr createProcessor()
    {
        // The wrapper type given here becomes the processor's wrapperType, which ACFRegisterPlugin
        // reports as processorWrapperType.
        auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);

        if (processor == nullptr)
            return {};

        // Counted only once a processor exists, which matches the one decrement per delete in
        // ProcessorDeleter.
        ++getModuleState().numLiveProcessors;
        // Moved out of the framework's pointer so that deletion goes through ProcessorDeleter and
        // lowers the count.
        return ProcessorPtr (processor.release());
    }

    template <size_t size>
    void copyText (char (&destination)[size], const juce::String& text)
    {
        // Zeroing the whole array first leaves no old bytes behind the terminator. copyToUTF8 then
        // writes at most size bytes, so a longer text is cut short.
        std::memset (destination, 0, size);
        text.copyToUTF8 (destination, size);
    }

    /** One hexadecimal digit for a channel count of 1 to 15. */
    uint32_t channelCountDigit (int numChannels)
    {
        // The candidate sets have at most eight channels, so the mask never changes a count that
        // occurs here. For example, 2 maps to '2' and 8 to '8'.
        return static_cast<uint32_t> ("0123456789ABCDEF"[numChannels & 15]);
    }

    /**
        The plug-in ID of a layout: the product code's first two bytes, then the input and
        the output channel count as hexadecimal digits ('Eytb' gives 'Ey11' for mono and
        'Ey22' for stereo).
    */
    uint32_t makePlugInId (int numInputChannels, int numOutputChannels)
    {
        // The mask keeps the product code's two high bytes. Byte 1 takes the input digit and byte
        // 0 the output digit. For example, (2, 2) sets both low bytes to the character '2'.
        const auto productId = static_cast<uint32_t> (JucePlugin_AAXProductId);
        return (productId & 0xffff0000u) | (channelCountDigit (numInputChannels) << 8) | channelCountDigit (numOutputChannels);
    }

    /** The main-bus channel sets a host asks an effect about; an empty set is a missing bus. */
    juce::Array<juce::AudioChannelSet> getCandidateChannelSets()
    {
        // The order of this list sets the order of the accepted layouts, so mono-output layouts
        // come before stereo ones. The disabled set comes first and stands for a missing bus.
        return { juce::AudioChannelSet::disabled(),
                 juce::AudioChannelSet::mono(),
                 juce::AudioChannelSet::stereo(),
                 juce::AudioChannelSet::createLCR(),
                 juce::AudioChannelSet::quadraphonic(),
                 juce::AudioChannelSet::create5point0(),
                 juce::AudioChannelSet::create5point1(),
                 juce::AudioChannelSet::create6point0(),
                 juce::AudioChannelSet::create6point1(),
                 juce::AudioChannelSet::create7point0(),
                 juce::AudioChannelSet::create7point1() };
    }

    /** The processor's present layout with the main buses replaced, so that the bus counts stay its own. */
    juce::AudioProcessor::BusesLayout withMainBuses (const juce::AudioProcessor& processor,
                                                     const juce::AudioChannelSet& input,
                                                     const juce::AudioChannelSet& output)
    {
        // Starting from the processor's own layout keeps any extra buses, such as a sidechain, so
        // only the main pair differs between the candidates.
        auto layout = processor.getBusesLayout();

        // A processor with no input bus simply ignores the input set instead of gaining a bus.
        if (! layout.inputBuses.isEmpty())
            layout.inputBuses.getReference (0) = input;

        if (! layout.outputBuses.isEmpty())
            layout.outputBuses.getReference (0) = output;

        return layout;
    }

    /** Every main input and output pair that the processor accepts, each with its plug-in ID. */
    std::vector<RegisteredLayout> findAcceptedLayouts (const juce::AudioProcessor& processor)
    {
        std::vector<RegisteredLayout> accepted;
        const auto candidates = getCandidateChannelSets();

        // Output is the outer loop, so layouts are grouped by output set in candidate order. A
        // stereo-in, mono-out layout would still come before stereo to stereo.
        for (const auto& output : candidates)
        {
            // A missing main output is never registered. The inner loop does try a disabled input,
            // which is reported as the format "none".
            if (output.isDisabled())
                continue;

            for (const auto& input : candidates)
            {
                // Any pair that the processor refuses is skipped without being recorded.
                if (! processor.checkBusesLayoutSupported (withMainBuses (processor, input, output)))
                    continue;

                // Checked before each push, so the list never grows past the description's layouts
                // array of crundelAaxMaxLayouts entries.
                if (accepted.size() == static_cast<size_t> (crundelAaxMaxLayouts))
                    return accepted;

                CrundelAaxLayout layout {};
                layout.numInputChannels = input.size();
                layout.numOutputChannels = output.size();
                layout.plugInId = makePlugInId (layout.numInputChannels, layout.numOutputChannels);
                copyText (layout.inputFormat, input.isDisabled() ? juce::String ("none") : input.getDescription());
                copyText (layout.outputFormat, output.getDescription());
                accepted.push_back ({ layout, input, output });
            }
        }

        return accepted;
    }

    // A linear search of the last description's layouts. The pointer it returns points into
    // ModuleState::layouts and is valid until that list is replaced or cleared.
    const RegisteredLayout* findLayout (uint32_t plugInId)
    {
        for (const auto& layout : getModuleState().layouts)
            if (layout.info.plugInId == plugInId)
                return &layout;

        return nullptr;
    }
} // namespace

//==============================================================================
struct CrundelAaxInstance
{
    // Deleted through ProcessorDeleter when the instance is deleted, which lowers the live count.
    ProcessorPtr processor;
    // Fixed at creation to the layout's output width, which equals its input width.
    int numChannels = 0;
    // Zero until the first successful prepare; process rejects any block longer than this.
    int maximumBlockSize = 0;
    // Kept with the instance and cleared before every block, so no events carry over from one
    // block to the next.
    juce::MidiBuffer midi;
};

namespace
{
    // Returns null without creating a processor when the module is not started or the ID is
    // unknown. Any later failure deletes the processor it made.
    CrundelAaxInstance* createInstance (uint32_t plugInId)
    {
        if (getModuleState().numStartups == 0)
            return nullptr;

        const auto* layout = findLayout (plugInId);

        // Blocks are processed in place, so the input must be as wide as the output.
        if (layout == nullptr || layout->info.numInputChannels != layout->info.numOutputChannels)
            return nullptr;

        auto processor = createProcessor();

        // If the processor refuses the layout, returning here destroys the ProcessorPtr, which
        // deletes the processor and undoes its count.
        if (processor == nullptr || ! processor->setBusesLayout (withMainBuses (*processor, layout->input, layout->output)))
            return nullptr;

        auto* instance = new CrundelAaxInstance();
        instance->processor = std::move (processor);
        instance->numChannels = layout->info.numOutputChannels;
        return instance;
    }

    // Deleting the instance runs ProcessorDeleter on its processor; deleting null does nothing.
    void destroyInstance (CrundelAaxInstance* instance)
    {
        delete instance;
    }

    // A null instance reports zero channels instead of failing.
    int32_t getNumChannels (const CrundelAaxInstance* instance)
    {
        return instance != nullptr ? instance->numChannels : 0;
    }

    // Written as not-greater-than-zero, so a NaN sample rate is rejected as well.
    int32_t prepare (CrundelAaxInstance* instance, double sampleRate, int32_t maximumBlockSize)
    {
        if (instance == nullptr || ! (sampleRate > 0.0) || maximumBlockSize <= 0)
            return crundelAaxInvalidArgument;

        // The rate and block size are set before prepareToPlay, so the processor already reports
        // them while it prepares.
        instance->processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        instance->processor->prepareToPlay (sampleRate, maximumBlockSize);
        // Stored only after preparing succeeds, which opens process to blocks of up to this many
        // samples.
        instance->maximumBlockSize = maximumBlockSize;
        return crundelAaxOk;
    }

    int32_t process (CrundelAaxInstance* instance, float* const* channels, int32_t numChannels, int32_t numSamples)
    {
        // Before the first prepare no block size is allowed, so nothing is processed.
        if (instance == nullptr || channels == nullptr || numChannels != instance->numChannels
            || numSamples < 0 || numSamples > instance->maximumBlockSize)
            return crundelAaxInvalidArgument;

        for (int channel = 0; channel < numChannels; ++channel)
            if (channels[channel] == nullptr)
                return crundelAaxInvalidArgument;

        // The buffer refers to the caller's channel pointers without copying them, so processBlock
        // writes its output straight back into the caller's arrays.
        juce::AudioBuffer<float> buffer (channels, numChannels, numSamples);
        instance->midi.clear();

        // The processor's callback lock is held for the whole block, as the framework's wrappers
        // hold it, so code guarded by the same lock cannot run during the block.
        const juce::ScopedLock lock (instance->processor->getCallbackLock());
        instance->processor->processBlock (buffer, instance->midi);
        return crundelAaxOk;
    }

    int32_t release (CrundelAaxInstance* instance)
    {
        if (instance == nullptr)
            return crundelAaxInvalidArgument;

        instance->processor->releaseResources();
        return crundelAaxOk;
    }

    // Each call serialises the processor state afresh. Passing a null destination asks only for
    // the size, the first half of a two-call read.
    int32_t getState (CrundelAaxInstance* instance, void* destination, int32_t capacity, int32_t* size)
    {
        if (instance == nullptr || size == nullptr)
            return crundelAaxInvalidArgument;

        juce::MemoryBlock state;
        // The size is written before the capacity check, so a caller whose buffer is too small
        // still learns how many bytes it needs.
        instance->processor->getStateInformation (state);
        *size = static_cast<int32_t> (state.getSize());

        if (destination == nullptr)
            return crundelAaxOk;

        // For example, a 300-byte chunk and a capacity of 8 give crundelAaxBufferTooSmall, leave
        // size at 300 and leave the destination untouched.
        if (capacity < *size)
            return crundelAaxBufferTooSmall;

        state.copyTo (destination, 0, state.getSize());
        return crundelAaxOk;
    }

    int32_t setState (CrundelAaxInstance* instance, const void* data, int32_t size)
    {
        // A size of zero passes with non-null data and is handed on to the processor unchanged.
        if (instance == nullptr || data == nullptr || size < 0)
            return crundelAaxInvalidArgument;

        instance->processor->setStateInformation (data, size);
        return crundelAaxOk;
    }

    // The initialiser is positional, so its order has to match the fields of
    // CrundelAaxClassFactory in the header. A swap would silently mismatch the instance functions.
    const CrundelAaxClassFactory classFactory { createInstance, destroyInstance, getNumChannels, prepare,
                                                process, release, getState, setState };
} // namespace

//==============================================================================
int32_t ACFStartup (void)
{
    auto& state = getModuleState();

    // Post-increment: only the first startup of a nest creates the initialiser, and later ones
    // only raise the count.
    if (state.numStartups++ == 0)
        state.framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    return crundelAaxOk;
}

int32_t ACFShutdown (void)
{
    auto& state = getModuleState();

    if (state.numStartups == 0)
        return crundelAaxNotStarted;

    // Refused before the count drops, so a busy shutdown leaves the startup count as it was and
    // can simply be retried.
    if (state.numLiveProcessors > 0)
        return crundelAaxBusy;

    // Only the shutdown that balances the first startup clears the layouts and tears the framework
    // down.
    if (--state.numStartups == 0)
    {
        state.layouts.clear();
        state.framework.reset();
    }

    return crundelAaxOk;
}

int32_t ACFGetSDKVersion (uint32_t* version, const char** text)
{
    // This needs no startup, so a host can ask for the version first.
    if (version == nullptr || text == nullptr)
        return crundelAaxInvalidArgument;

    *version = interfaceVersion;
    *text = sdkVersionText;
    return crundelAaxOk;
}

int32_t ACFRegisterPlugin (CrundelAaxDescription* description)
{
    auto& state = getModuleState();

    if (state.numStartups == 0)
        return crundelAaxNotStarted;

    if (description == nullptr)
        return crundelAaxInvalidArgument;

    // This processor only answers the questions below; it goes when this function returns.
    auto processor = createProcessor();

    // The description is left untouched when no processor can be made, since it is zeroed only
    // after this check.
    if (processor == nullptr)
        return crundelAaxFailed;

    // Zeroing the whole struct leaves every unused name and layout slot empty and null-terminated.
    std::memset (description, 0, sizeof (*description));

    copyText (description->standInNotice, standInNotice);
    copyText (description->packageName, JucePlugin_Name);
    copyText (description->packageDescription, JucePlugin_Desc);
    copyText (description->manufacturerName, JucePlugin_Manufacturer);
    // JUCE_STRINGIFY turns the identifier macro's token into a string literal.
    copyText (description->effectIdentifier, JUCE_STRINGIFY (JucePlugin_AAXIdentifier));

    // The description comes first, then the display names. Duplicates, compared case-sensitively,
    // and empty names are dropped, so each remaining name is distinct.
    juce::StringArray names { JucePlugin_Desc };
    names.addArray (processor->getAlternateDisplayNames());
    names.removeDuplicates (false);
    names.removeEmptyStrings();

    for (const auto& name : names)
    {
        // Names beyond crundelAaxMaxNames are dropped without an error.
        if (description->numEffectNames == crundelAaxMaxNames)
            break;

        copyText (description->effectNames[description->numEffectNames++], name);
    }

    description->manufacturerId = static_cast<uint32_t> (JucePlugin_AAXManufacturerCode);
    description->productId = static_cast<uint32_t> (JucePlugin_AAXProductId);
    description->packageVersion = static_cast<uint32_t> (JucePlugin_VersionCode);
    description->category = static_cast<uint32_t> (JucePlugin_AAXCategory);

    copyText (description->processorWrapperType, juce::AudioProcessor::getWrapperTypeDescription (processor->wrapperType));

    // Bus counts and main bus names come from the processor's current layout, before any candidate
    // is tried.
    description->numInputBuses = processor->getBusCount (true);
    description->numOutputBuses = processor->getBusCount (false);

    if (auto* bus = processor->getBus (true, 0))
        copyText (description->mainInputBusName, bus->getName());

    if (auto* bus = processor->getBus (false, 0))
        copyText (description->mainOutputBusName, bus->getName());

    // Replaces the stored list on every call, so each description defines the IDs that instances
    // can use from then on.
    state.layouts = findAcceptedLayouts (*processor);
    description->numLayouts = static_cast<int32_t> (state.layouts.size());

    // The list has at most crundelAaxMaxLayouts entries, so the copy stays inside the
    // description's array.
    for (size_t i = 0; i < state.layouts.size(); ++i)
        description->layouts[i] = state.layouts[i].info;

    return crundelAaxOk;
}

int32_t ACFRegisterComponent (uint32_t plugInId, CrundelAaxLayout* layout)
{
    if (getModuleState().numStartups == 0)
        return crundelAaxNotStarted;

    if (layout == nullptr)
        return crundelAaxInvalidArgument;

    // An empty list reports not described, both before any description and after the last shutdown
    // cleared it.
    if (getModuleState().layouts.empty())
        return crundelAaxNotDescribed;

    const auto* found = findLayout (plugInId);

    if (found == nullptr)
        return crundelAaxUnknownPlugInId;

    *layout = found->info;
    return crundelAaxOk;
}

int32_t ACFGetClassFactory (const CrundelAaxClassFactory** factory)
{
    // Hands out a pointer to a static table, which stays valid while the module is loaded.
    if (getModuleState().numStartups == 0)
        return crundelAaxNotStarted;

    if (factory == nullptr)
        return crundelAaxInvalidArgument;

    *factory = &classFactory;
    return crundelAaxOk;
}

int32_t ACFCanUnloadNow (int32_t* numLiveProcessors)
{
    // Needs no startup, and the count is reported whenever a pointer is given.
    const int live = getModuleState().numLiveProcessors;

    if (numLiveProcessors != nullptr)
        *numLiveProcessors = live;

    // The result alone says whether unloading is allowed; the count is extra detail.
    return live == 0 ? crundelAaxOk : crundelAaxBusy;
}
