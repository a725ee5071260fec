#include "HysteresisModel.h"

#include <cmath>

namespace
{
    // Below this magnitude of Q the closed forms of the Langevin function lose all
    // precision (and coth (0) is infinite), so their Taylor forms are used instead.
    constexpr double smallQLimit = 0.001;

    /** +1 above zero, -1 below zero, 0 for zero and for not-a-number. */
    inline double signOf (double x) noexcept
    {
        return (double) ((x > 0.0) - (x < 0.0));
    }
}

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

    M_s = (1.0 - saturationD) * 1.5 + 0.5;
    a = M_s / (driveD * 6.0 + 0.01);
    const auto c = std::sqrt (1.0 - widthD) - 0.01;
    k = 0.47875;
    upperLimit = 20.0;
    oneMinusC = 1.0 - c;

    const auto m = M_s / a;
    MsOverAAlpha = m * alpha;
    cMsOverA = c * m;
    cMsOverAAlpha = cMsOverA * alpha;
    cMsAlphaOverA2 = cMsOverAAlpha / a;
    cMsAlpha2OverA2 = cMsAlphaOverA2 * alpha;
}

void HysteresisModel::setSolver (int newSolver) noexcept
{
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
double HysteresisModel::dMdt (double M, double H, double H_d) noexcept
{
    Q = (alpha * M + H) / a;
    coth = 1.0 / std::tanh (Q);
    smallQ = Q > -smallQLimit && Q < smallQLimit;

    const auto langevin = smallQ ? Q / 3.0 : (-1.0 / Q) + coth;
    M_diff = M_s * langevin - M;

    // A rising or resting field counts as rising; a field derivative that is not a
    // number gives no direction at all.
    const auto delta = H_d >= 0.0 ? 1.0 : (H_d < 0.0 ? -1.0 : 0.0);
    const auto delta_M = signOf (delta) == signOf (M_diff) ? 1.0 : 0.0;

    L_prime = smallQ ? 0.3333333333333333 : 1.0 / (Q * Q) - coth * coth + 1.0;

    k1 = delta_M * oneMinusC;
    f1_denom = (delta * oneMinusC) * k - M_diff * alpha;
    const auto f1 = k1 * M_diff / f1_denom;
    const auto f2 = cMsOverA * L_prime;
    f3 = 1.0 - L_prime * cMsOverAAlpha;

    return (f2 + f1) * H_d / f3;
}

double HysteresisModel::langevinSecondDerivative() const noexcept
{
    if (smallQ)
        return Q * (-0.13333333333333333);

    return (coth * coth - 1.0) * (2.0 * coth) - 2.0 / (Q * Q * Q);
}

//==============================================================================
double HysteresisModel::solveRK2 (double H, double H_d) noexcept
{
    const auto s1 = T * dMdt (M_n1, H_n1, H_d_n1);

    return M_n1 + T * dMdt (M_n1 + s1 * 0.5, (H + H_n1) * 0.5, (H_d + H_d_n1) * 0.5);
}

double HysteresisModel::solveRK4 (double H, double H_d) noexcept
{
    const auto Hm = (H + H_n1) * 0.5;
    const auto Hdm = (H_d + H_d_n1) * 0.5;

    const auto s1 = T * dMdt (M_n1, H_n1, H_d_n1);
    const auto s2 = T * dMdt (M_n1 + s1 * 0.5, Hm, Hdm);
    const auto s3 = T * dMdt (M_n1 + s2 * 0.5, Hm, Hdm);
    const auto s4 = T * dMdt (M_n1 + s3, H, H_d);

    return (((M_n1 + s1 / 6.0) + s2 / 3.0) + s3 / 3.0) + s4 / 6.0;
}

double HysteresisModel::solveNR (double H, double H_d) noexcept
{
    const auto f_n1 = dMdt (M_n1, H_n1, H_d_n1);
    auto M = M_n1;

    // No convergence test and no damping: the update count is fixed, and the owner
    // discards a diverging result.
    for (int i = 0; i < numIterations; ++i)
    {
        const auto f = dMdt (M, H, H_d);
        const auto L2 = langevinSecondDerivative();
        const auto D = MsOverAAlpha * L_prime - 1.0;

        const auto dfdM = (H_d * (cMsAlphaOverA2 * L2
                                  + k1 * (D / f1_denom + M_diff * alpha * D / (f1_denom * f1_denom))))
                              / f3
                          + (L2 * cMsAlpha2OverA2 * f) / f3;

        M = M - ((M - M_n1) - nrStep * (f + f_n1)) / (1.0 - nrStep * dfdM);
    }

    return M;
}
