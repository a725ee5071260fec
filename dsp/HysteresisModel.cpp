/*
 * Sets up one Jiles-Atherton model's step size, material and solver, and runs the shared two-lane
 * kernel with both lanes on this model. setParameters() folds the three settings into constants
 * and products that the kernel reads per sample. Each solve step starts from the stored previous
 * field (H_n1, H_d_n1) and returns M without storing it.
 */
#include "HysteresisModel.h"

#include "HysteresisKernel.h"

#include <cmath>

//==============================================================================
void HysteresisModel::setSampleRate (double sampleRate) noexcept
{
    T = 1.0 / sampleRate;

    // Slightly longer than T / 2: the trapezoidal step is deliberately over-weighted.
    nrStep = T / 1.9;
}

void HysteresisModel::setParameters (float drive, float width, float saturation) noexcept
{
    const auto driveD = (double) drive;
    const auto widthD = (double) width;
    const auto saturationD = (double) saturation;

    // Saturation 0 gives M_s = 2, saturation 1 gives 0.5; at 0.7, 0.3 * 1.5 + 0.5 = 0.95.
    M_s = (1.0 - saturationD) * 1.5 + 0.5;
    // The 0.01 keeps the divisor positive at drive 0; drive 0.82 with M_s 0.95 gives a = 0.95 /
    // 4.93, about 0.193.
    a = M_s / (driveD * 6.0 + 0.01);
    // Width 0.65 gives sqrt (0.35) - 0.01, about 0.582; width 1 gives c = -0.01.
    const auto c = std::sqrt (1.0 - widthD) - 0.01;
    k = 0.47875;
    upperLimit = 20.0;
    oneMinusC = 1.0 - c;

    // The products use alpha as it stands, which setParameters() leaves unchanged.
    const auto m = M_s / a;
    MsOverAAlpha = m * alpha;
    cMsOverA = c * m;
    cMsOverAAlpha = cMsOverA * alpha;
    cMsAlphaOverA2 = cMsOverAAlpha / a;
    cMsAlpha2OverA2 = cMsAlphaOverA2 * alpha;
}

void HysteresisModel::setSolver (int newSolver) noexcept
{
    // Defaults first, so the Runge-Kutta cases leave numIterations at 0.
    numIterations = 0;
    step = Step::newtonRaphson;

    switch (newSolver)
    {
        case RK4: step = Step::rungeKutta4; break;
        case NR4: numIterations = 4; break;
        case NR8: numIterations = 8; break;
        case RK2:
        default:  step = Step::rungeKutta2; break;
    }
}

//==============================================================================
// These run the two-lane kernel with both lanes on this model and read lane 0.

double HysteresisModel::dMdt (double M, double H, double H_d) noexcept
{
    const HysteresisKernel::Lanes lanes (*this, *this);
    const auto e = HysteresisKernel::evaluate (lanes, M, { lanes, H, H_d });

    // Lane 0's intermediates are copied out for the Newton derivative to reuse.
    Q = e.Q.get (0);
    coth = e.coth.get (0);
    smallQ = holds (e.smallQ, 0);
    M_diff = e.M_diff.get (0);
    L_prime = e.L_prime.get (0);
    k1 = e.k1.get (0);
    f1_denom = e.f1Denom.get (0);
    f3 = e.f3.get (0);

    return e.dMdt.get (0);
}

double HysteresisModel::solveRK2 (double H, double H_d) noexcept
{
    const HysteresisKernel::Lanes lanes (*this, *this);
    return HysteresisKernel::solveRK2 (lanes, { lanes, lanes.H_n1, lanes.H_d_n1 }, { lanes, H, H_d }).get (0);
}

double HysteresisModel::solveRK4 (double H, double H_d) noexcept
{
    const HysteresisKernel::Lanes lanes (*this, *this);
    return HysteresisKernel::solveRK4 (lanes, { lanes, lanes.H_n1, lanes.H_d_n1 }, { lanes, H, H_d }).get (0);
}

double HysteresisModel::solveNR (double H, double H_d) noexcept
{
    const HysteresisKernel::Lanes lanes (*this, *this);
    return HysteresisKernel::solveNR<0> (lanes, { lanes, lanes.H_n1, lanes.H_d_n1 }, { lanes, H, H_d }, numIterations).get (0);
}
