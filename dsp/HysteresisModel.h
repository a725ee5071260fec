#pragma once

/**
    A Jiles-Atherton model of a magnetic material, driven by an audio signal as the
    magnetic field H; its magnetisation M is the output sample.

    Each step integrates dM/dt = f (M, H, dH/dt) over one sampling period with one of
    four solvers: second-order Runge-Kutta, fourth-order Runge-Kutta, or a Newton-Raphson
    solution of the trapezoidal rule with 4 or 8 updates. All arithmetic is in double
    precision.

    The class is deliberately open: its owner computes the field derivative, calls the
    selected step, checks the result and then stores the accepted M, H and H_d into
    M_n1, H_n1 and H_d_n1 itself. The steps read that state but never write it.

    The arithmetic lives in HysteresisKernel.h, on two lanes, so that an owner can step
    two models (a machine's two channels) at once; the member functions below run it on
    this model alone.
*/
class HysteresisModel
{
public:
    /** The values accepted by setSolver(); any other value selects RK2. */
    enum Solver
    {
        RK2 = 0,
        RK4 = 1,
        NR4 = 2,
        NR8 = 3
    };

    /** The step that setSolver() picked; owners switch on this once per block. */
    enum class Step
    {
        rungeKutta2,
        rungeKutta4,
        newtonRaphson
    };

    /** Creates a model with the default material and a Newton-Raphson step of 0 updates. */
    HysteresisModel() = default;

    /** Sets the rate at which the model runs (must be positive). */
    void setSampleRate (double sampleRate) noexcept;

    /** Derives the material from the three machine settings. */
    void setParameters (float drive, float width, float saturation) noexcept;

    /** Selects the solver; values other than RK4, NR4 and NR8 select RK2. The state is kept. */
    void setSolver (int newSolver) noexcept;

    /** Returns the step that the last setSolver() selected. */
    Step getStep() const noexcept                  { return step; }

    /** Returns the number of Newton-Raphson updates per sample. */
    int getNumIterations() const noexcept          { return numIterations; }

    /** Returns dM/dt at (M, H, H_d) and leaves its intermediate values in the scratch members. */
    double dMdt (double M, double H, double H_d) noexcept;

    /** One midpoint Runge-Kutta step from the previous sample to (H, H_d). */
    double solveRK2 (double H, double H_d) noexcept;

    /** One classic fourth-order Runge-Kutta step from the previous sample to (H, H_d). */
    double solveRK4 (double H, double H_d) noexcept;

    /** One trapezoidal step solved with numIterations Newton-Raphson updates. */
    double solveNR (double H, double H_d) noexcept;

    //==============================================================================
    // Integration settings.
    int numIterations = 0;
    Step step = Step::newtonRaphson;
    double T = 1.0 / 48000.0;
    double nrStep = (1.0 / 48000.0) / 1.9;

    // Material.
    double M_s = 1.0;
    double a = 0.25;
    double alpha = 0.0016;
    double k = 0.47875;
    double upperLimit = 20.0;   // the largest magnetisation, either way, that the owner accepts
    double oneMinusC = 0.83;

    // Products refreshed together by setParameters(), so that the per-sample code
    // multiplies instead of dividing.
    double MsOverAAlpha = 0.0064;
    double cMsOverA = 0.68;
    double cMsOverAAlpha = 0.001088;
    double cMsAlphaOverA2 = 0.004352;
    double cMsAlpha2OverA2 = 6.9632e-06;

    // State of the previous accepted sample, advanced only by the owner.
    double M_n1 = 0.0;
    double H_n1 = 0.0;
    double H_d_n1 = 0.0;

    // Scratch values of the last dMdt() call, reused by the Newton derivative.
    double Q = 0.0;
    double M_diff = 0.0;
    double L_prime = 0.0;
    double k1 = 0.0;
    double f1_denom = 0.0;
    double f3 = 0.0;
    double coth = 0.0;
    bool smallQ = false;
};
