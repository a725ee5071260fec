/*
 * Checks the two-double fallback of the hysteresis step against the reference formulas, once for
 * each of four solvers. For every sample, two copies of one model are packed into Lanes, the
 * previous and the new field are built, the chosen solver gives M, and the state is stored back
 * into both models, whose M_n1 is then compared with each lane's own reference.
 */
#include <gtest/gtest.h>

#include "HysteresisKernel.h"
#include "../HysteresisReference.h"

#include <cmath>

static_assert (CRUNDEL_DOUBLE2_SCALAR, "this program checks the plain two-double fallback of Double2");

// The fallback that platforms without SSE2 or NEON get: the same step, lane by lane in
// plain doubles, against the plain formulas (a different signal in each lane).
TEST (ScalarFallback, StepMatchesReferenceInBothLanes)
{
    constexpr double rate = 88200.0;
    const HysteresisReference::Solver references[] = { HysteresisReference::RK2, HysteresisReference::RK4,
                                                       HysteresisReference::NR4, HysteresisReference::NR8 };

    for (int solver = 0; solver < 4; ++solver)
    {
        SCOPED_TRACE (solver);

        HysteresisModel left;
        left.setParameters (0.82f, 0.65f, 0.7f);
        left.setSolver (solver);
        left.setSampleRate (rate);
        // Copied after setup, so both lanes share parameters, solver and rate and differ only in
        // their input.
        auto right = left;

        HysteresisReference leftReference, rightReference;
        leftReference.setMaterial (0.82f, 0.65f, 0.7f);
        leftReference.T = 1.0 / rate;
        rightReference = leftReference;

        for (int i = 0; i < 2048; ++i)
        {
            // Rounding through float gives the kernel and the reference exactly the same input.
            const auto l = (double) (float) (0.3 * std::sin (2.0 * M_PI * 110.0 * i / rate));
            const auto r = (double) (float) (0.9 * std::sin (2.0 * M_PI * 1700.0 * i / rate));

            // Lanes are rebuilt from the models each sample, so the state carries over only
            // through storeState below.
            HysteresisKernel::Lanes lanes (left, right);
            const HysteresisKernel::Field previous (lanes, lanes.H_n1, lanes.H_d_n1);
            const auto H = Double2::fromLanes (l, r);
            const HysteresisKernel::Field field (lanes, H, lanes.differentiatorFactor * (H - lanes.H_n1)
                                                               + lanes.H_d_n1 * HysteresisKernel::differentiatorFeedback);

            // Solvers 2 and 3 share solveNR and differ only in the model's iteration count.
            const auto M = solver == 0 ? HysteresisKernel::solveRK2 (lanes, previous, field)
                         : solver == 1 ? HysteresisKernel::solveRK4 (lanes, previous, field)
                                       : HysteresisKernel::solveNR<0> (lanes, previous, field, left.getNumIterations());

            lanes.M_n1 = M;
            lanes.H_n1 = H;
            lanes.H_d_n1 = field.H_d;
            lanes.storeState (left, &right);

            ASSERT_NEAR (left.M_n1, leftReference.process (references[solver], l), 5e-11) << "left, sample " << i;
            ASSERT_NEAR (right.M_n1, rightReference.process (references[solver], r), 5e-11) << "right, sample " << i;
        }
    }
}
