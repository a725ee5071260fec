#include "MachineModel.h"

#include "HysteresisKernel.h"
#include "ImpulseResponseResampler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <BinaryData.h>

// Variants of the hysteresis loop for wider x86 instruction sets, chosen at run time.
#if CRUNDEL_DOUBLE2_SSE2 && ! CRUNDEL_DOUBLE2_SCALAR && (defined (__x86_64__) || defined (__i386__)) \
    && (defined (__GNUC__) || defined (__clang__))
 #define CRUNDEL_HYSTERESIS_VARIANTS 1
#else
 #define CRUNDEL_HYSTERESIS_VARIANTS 0
#endif

namespace
{
    struct MachineSettings
    {
        int family;
        int variant;
        const char* impulseResponse;
        int impulseResponseSize;
        juce::dsp::Convolution::Stereo stereo;
        juce::dsp::Convolution::Trim trim;
        float width;
        float saturation;
        float outputGain;
    };

    using Stereo = juce::dsp::Convolution::Stereo;
    using Trim = juce::dsp::Convolution::Trim;

    // Machines A to F.
    const MachineSettings machineTable[] =
    {
        { 0, 0, BinaryData::MPC60A_wav,      BinaryData::MPC60A_wavSize,      Stereo::yes, Trim::no,  0.65f, 0.7f, 2.0f  },
        { 0, 1, BinaryData::AKAI_S1000_wav,  BinaryData::AKAI_S1000_wavSize,  Stereo::yes, Trim::no,  0.65f, 0.7f, 1.0f  },
        { 1, 0, BinaryData::SP1200_1_dc_wav, BinaryData::SP1200_1_dc_wavSize, Stereo::yes, Trim::no,  0.7f,  0.6f, 1.0f  },
        { 1, 1, BinaryData::EPS16_11_8K_wav, BinaryData::EPS16_11_8K_wavSize, Stereo::no,  Trim::yes, 0.1f,  0.6f, 1.3f  },
        { 2, 0, BinaryData::ROLANDS550_wav,  BinaryData::ROLANDS550_wavSize,  Stereo::yes, Trim::no,  0.1f,  0.6f, 0.8f  },
        { 2, 1, BinaryData::SK200line_wav,   BinaryData::SK200line_wavSize,   Stereo::yes, Trim::no,  0.7f,  0.6f, 0.12f }
    };

    constexpr float machineDrive = 0.82f;

    const MachineSettings& findMachine (int family, int variant) noexcept
    {
        for (const auto& machine : machineTable)
            if (machine.family == family && machine.variant == variant)
                return machine;

        jassertfalse; // not one of the six machines
        return machineTable[0];
    }

    /**
        The owner's per-sample protocol on one or two channels at once: differentiator,
        solver step, guard, state update. The step is inlined here, so the compiler sees
        the whole loop; lane 1 mirrors lane 0 for a single channel.
    */
    template <bool twoChannels, typename Solve>
    CRUNDEL_ALWAYS_INLINE void runHysteresis (HysteresisModel& model0, HysteresisModel* model1,
                        float* samples0, float* samples1, size_t numSamples, Solve solve) noexcept
    {
        using namespace HysteresisKernel;

        Lanes lanes (model0, twoChannels ? *model1 : model0);
        Field previous (lanes, lanes.H_n1, lanes.H_d_n1);

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto H = Double2::fromLanes ((double) samples0[i], (double) (twoChannels ? samples1[i] : samples0[i]));
            const Field field (lanes, H, lanes.differentiatorFactor * (H - lanes.H_n1) + lanes.H_d_n1 * differentiatorFeedback);

            auto M = solve (lanes, previous, field);

            // A diverged step (not a number, or a magnetisation beyond the limit either way,
            // far beyond anything ordinary audio reaches) becomes 0, and the next step starts
            // from magnetisation 0. Kept as state, a runaway value would grow further with
            // every half-cycle and stay loud for as long as audio plays.
            M = keepWhere (abs (M) <= lanes.upperLimit, M);

            lanes.M_n1 = M;
            lanes.H_n1 = H;
            lanes.H_d_n1 = field.H_d;
            previous = field;

            samples0[i] = (float) M.get (0);

            if (twoChannels)
                samples1[i] = (float) M.get (1);
        }

        lanes.storeState (model0, twoChannels ? model1 : nullptr);
    }

    // The solver steps as function objects, so that each loop instance inlines its own.
    struct RungeKutta2
    {
        CRUNDEL_ALWAYS_INLINE Double2 operator() (const HysteresisKernel::Lanes& m, const HysteresisKernel::Field& p, const HysteresisKernel::Field& f) const noexcept
        {
            return HysteresisKernel::solveRK2 (m, p, f);
        }
    };

    struct RungeKutta4
    {
        CRUNDEL_ALWAYS_INLINE Double2 operator() (const HysteresisKernel::Lanes& m, const HysteresisKernel::Field& p, const HysteresisKernel::Field& f) const noexcept
        {
            return HysteresisKernel::solveRK4 (m, p, f);
        }
    };

    template <int fixedIterations>
    struct NewtonRaphson
    {
        int iterations = fixedIterations;

        CRUNDEL_ALWAYS_INLINE Double2 operator() (const HysteresisKernel::Lanes& m, const HysteresisKernel::Field& p, const HysteresisKernel::Field& f) const noexcept
        {
            return HysteresisKernel::solveNR<fixedIterations> (m, p, f, iterations);
        }
    };

    /** Picks the solver once per block; model1 and samples1 are used only for two channels. */
    template <bool twoChannels>
    CRUNDEL_ALWAYS_INLINE void processLanesInline (HysteresisModel& model0, HysteresisModel* model1,
                                                   float* samples0, float* samples1, size_t numSamples) noexcept
    {
        const auto run = [&] (auto solve) CRUNDEL_LAMBDA_ALWAYS_INLINE { runHysteresis<twoChannels> (model0, model1, samples0, samples1, numSamples, solve); };

        switch (model0.getStep())
        {
            case HysteresisModel::Step::rungeKutta2:    run (RungeKutta2 {}); break;
            case HysteresisModel::Step::rungeKutta4:    run (RungeKutta4 {}); break;
            case HysteresisModel::Step::newtonRaphson:
                if (model0.getNumIterations() == 4)
                    run (NewtonRaphson<4> {});
                else if (model0.getNumIterations() == 8)
                    run (NewtonRaphson<8> {});
                else
                    run (NewtonRaphson<0> { model0.getNumIterations() });
                break;
        }
    }
    using LanesFunction = void (*) (HysteresisModel&, HysteresisModel*, float*, float*, size_t) noexcept;

    /** The sample loop, compiled for the x86-64 baseline (or whatever the build targets). */
    template <bool twoChannels>
    void processLanesBaseline (HysteresisModel& model0, HysteresisModel* model1,
                               float* samples0, float* samples1, size_t numSamples) noexcept
    {
        processLanesInline<twoChannels> (model0, model1, samples0, samples1, numSamples);
    }

   #if CRUNDEL_HYSTERESIS_VARIANTS
    // The same loop once more for CPUs with AVX2 and with AVX-512. It computes the same
    // bits (the same IEEE operations on two lanes; contraction stays off, so no fused
    // multiply-add), but the three-operand forms need fewer copies, and AVX-512's 32
    // registers hold the step's constants without spilling them: 5 to 10 % faster.
    template <bool twoChannels>
    __attribute__ ((target ("avx2")))
    void processLanesAvx2 (HysteresisModel& model0, HysteresisModel* model1,
                           float* samples0, float* samples1, size_t numSamples) noexcept
    {
        processLanesInline<twoChannels> (model0, model1, samples0, samples1, numSamples);
    }

    template <bool twoChannels>
    __attribute__ ((target ("avx2,avx512f,avx512vl")))
    void processLanesAvx512 (HysteresisModel& model0, HysteresisModel* model1,
                             float* samples0, float* samples1, size_t numSamples) noexcept
    {
        processLanesInline<twoChannels> (model0, model1, samples0, samples1, numSamples);
    }
   #endif

    /** The fastest loop this CPU runs, chosen once when the plug-in is loaded. */
    template <bool twoChannels>
    LanesFunction chooseLanesFunction() noexcept
    {
       #if CRUNDEL_HYSTERESIS_VARIANTS
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl"))
            return processLanesAvx512<twoChannels>;

        if (__builtin_cpu_supports ("avx2"))
            return processLanesAvx2<twoChannels>;
       #endif

        return processLanesBaseline<twoChannels>;
    }

    const LanesFunction processOneLane = chooseLanesFunction<false>();
    const LanesFunction processTwoLanes = chooseLanesFunction<true>();
}

//==============================================================================
MachineModel::MachineModel (int family, int variant)
{
    const auto& machine = findMachine (family, variant);

    responseData = machine.impulseResponse;
    responseDataSize = machine.impulseResponseSize;
    responseStereo = machine.stereo;
    responseTrim = machine.trim;

    outputGain = machine.outputGain;

    for (size_t order = 0; order < oversamplers.size(); ++order)
    {
        oversamplers[order] = std::make_unique<juce::dsp::Oversampling<float>> (
            2, order, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversamplers[order]->setUsingIntegerLatency (true);
    }

    for (auto& h : hysteresis)
    {
        h.setParameters (machineDrive, machine.width, machine.saturation);
        h.setSolver (HysteresisModel::NR4);
    }
}

void MachineModel::setOversamplingOrder (int order) noexcept
{
    oversamplingOrder = juce::jlimit (0, numOversamplingOrders - 1, order);

    if (oversamplingOrder != activeOversamplingOrder)
    {
        oversamplingFactor = 1 << oversamplingOrder;
        activeOversamplingOrder = oversamplingOrder;

        const auto rate = (double) ((float) oversamplingFactor * sampleRate);

        for (auto& h : hysteresis)
            h.setSampleRate (rate);
    }
}

void MachineModel::setSolver (int solver) noexcept
{
    for (auto& h : hysteresis)
        h.setSolver (solver);
}

void MachineModel::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = (float) newSampleRate;
    oversamplingFactor = 1 << oversamplingOrder;

    for (auto& oversampler : oversamplers)
        oversampler->initProcessing ((size_t) maximumBlockSize);

    activeOversamplingOrder = oversamplingOrder;

    for (auto& h : hysteresis)
        h.setSampleRate ((double) oversamplingFactor * newSampleRate);

    // The partition is chosen for this block size and response length; a new one needs a
    // new convolution, which gets the response again.
    const bool responseChanged = resampleImpulseResponse (newSampleRate);
    const auto headSize = convolutionHeadSizeFor (loadedResponse.getNumSamples(), maximumBlockSize);

    if (convolution == nullptr || headSize != convolutionHead)
    {
        convolution = headSize > 0 ? std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { headSize })
                                   : std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::Latency { 0 });
        convolutionHead = headSize;
        loadImpulseResponse();
    }
    else if (responseChanged)
    {
        loadImpulseResponse();
    }

    // The framework's prepare first runs whatever load is queued, on this thread, and then
    // builds the engine for the new rate and block size, so the response at this rate is in use
    // when prepare returns; the audio thread only picks up the finished engine.
    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) maximumBlockSize, 2 };
    convolution->prepare (spec);

    lowShelf.setCoefficients (*juce::dsp::IIR::Coefficients<float>::makeLowShelf (newSampleRate,
                                                                                  shelfFrequency,
                                                                                  0.70710677f,
                                                                                  shelfGain));
    lowShelf.reset();
}

int MachineModel::convolutionHeadSizeFor (int responseLength, int blockSize) noexcept
{
    if (responseLength <= maximumUniformPartitions * blockSize)
        return 0;

    // Up to about 200 partitions the uniform partition costs no more than the split one,
    // and it computes every block alike. Beyond, the block that computes a tail partition
    // pays the spectral products of the whole tail, whatever the head size, and the
    // transforms of one tail partition, which grow with it. At blocks of up to 128 samples,
    // whose periods are the shortest, a head of 512 keeps that block the cheapest, or about
    // as cheap as a head of 256, which costs more on average (BM_ProcessBlockTimes and
    // BM_Stage_Convolution measure both); at longer blocks, where that block takes a small
    // share of the period, a head of four blocks keeps the average down.
    return juce::jlimit (512, 2048, 4 * blockSize);
}

bool MachineModel::resampleImpulseResponse (double rate)
{
    if (rate == loadedResponseRate)
        return false;

    if (fileResponse.getNumSamples() == 0)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
            new juce::MemoryInputStream (responseData, (size_t) responseDataSize, false), true));

        if (reader == nullptr)
            return false; // the embedded files are valid WAV data; the convolution keeps its pass-through

        fileResponse.setSize ((int) juce::jmin (2u, reader->numChannels), (int) reader->lengthInSamples);
        reader->read (&fileResponse, 0, fileResponse.getNumSamples(), 0, true, true);
        fileResponseRate = reader->sampleRate;
    }

    // A mono response uses only the first channel: the other is never resampled.
    const auto channelsUsed = responseStereo == juce::dsp::Convolution::Stereo::yes ? 2 : 1;
    loadedResponse = ImpulseResponseResampler::resample (fileResponse, channelsUsed, fileResponseRate, rate);
    loadedResponseRate = rate;
    return true;
}

void MachineModel::loadImpulseResponse()
{
    if (loadedResponse.getNumSamples() == 0)
        return;

    // Handed over at the host rate, which is the rate the convolution is prepared at, so
    // the framework neither resamples nor rescales it; it still applies the trimming.
    convolution->loadImpulseResponse (juce::AudioBuffer<float> (loadedResponse),
                                      loadedResponseRate,
                                      responseStereo,
                                      responseTrim,
                                      juce::dsp::Convolution::Normalise::no);
}

void MachineModel::reset() noexcept
{
    for (auto& h : hysteresis)
    {
        h.M_n1 = 0.0;
        h.H_n1 = 0.0;
        h.H_d_n1 = 0.0;
    }

    for (auto& oversampler : oversamplers)
        oversampler->reset();

    lowShelf.reset();

    if (convolution != nullptr)
        convolution->reset();
}

void MachineModel::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    jassert (numChannels <= 2);

    if (buffer.getNumSamples() == 0 || numChannels == 0)
        return;

    buffer.applyGain (inputGain);

    juce::dsp::AudioBlock<float> block (buffer);
    auto& oversampler = *oversamplers[(size_t) oversamplingOrder];
    auto upsampled = oversampler.processSamplesUp (block);

    if (numChannels == 2)
        processHysteresis (hysteresis[0], hysteresis[1],
                           upsampled.getChannelPointer (0), upsampled.getChannelPointer (1),
                           upsampled.getNumSamples());
    else
        processHysteresis (hysteresis[0], upsampled.getChannelPointer (0), upsampled.getNumSamples());

    oversampler.processSamplesDown (block);

    lowShelf.process (block);
    convolution->process (juce::dsp::ProcessContextReplacing<float> (block));

    buffer.applyGain (outputGain);
}

void MachineModel::processHysteresis (HysteresisModel& model, float* samples, size_t numSamples) noexcept
{
    processOneLane (model, nullptr, samples, nullptr, numSamples);
}

void MachineModel::processHysteresis (HysteresisModel& left, HysteresisModel& right,
                                      float* leftSamples, float* rightSamples, size_t numSamples) noexcept
{
    if (left.getStep() == right.getStep() && left.getNumIterations() == right.getNumIterations())
    {
        processTwoLanes (left, &right, leftSamples, rightSamples, numSamples);
    }
    else
    {
        processHysteresis (left, leftSamples, numSamples);
        processHysteresis (right, rightSamples, numSamples);
    }
}
