// Direct-form filter sections of the CELP decoder: an all-pole (recursive)
// section and an FIR section, each with its order, n + 1 coefficients and
// n + 1 state values.
#pragma once

inline constexpr int kCelpMaxFilterOrder = 15;

struct CelpFilterSection
{
    int order;
    float state[kCelpMaxFilterOrder + 1];
    float coefficients[kCelpMaxFilterOrder + 1];
};

// A section with the given order (1 to 15) and order + 1 coefficients, its
// state zeroed; null for a bad order or when memory runs out.
CelpFilterSection* CelpCreateFilterSection(const float* coefficients, int order);
void CelpDestroyFilterSection(CelpFilterSection* section);

// All-pole filtering: y = x - sum(j = n..1) a[j] * y[t - j], with z[j] holding
// y[t - j]; a[0] is not used. The last step of the shift stores the new output
// in z[1]. Coefficients and state are float or double. Works in place.
// Order is fixed at compile time so that the state stays in registers.
template <int Order, typename T>
inline void CelpAllPoleFilter(const T* a, T* z, const float* in, float* out, int count)
{
    T s[Order + 1];
    for (int j = 0; j <= Order; ++j)
        s[j] = z[j];
    for (int t = 0; t < count; ++t)
    {
        T z0 = in[t];
        for (int j = Order; j >= 2; --j)
        {
            z0 -= a[j] * s[j];
            s[j] = s[j - 1];
        }
        z0 -= a[1] * s[1];
        s[1] = z0;
        s[0] = z0;
        out[t] = static_cast<float>(z0);
    }
    for (int j = 0; j <= Order; ++j)
        z[j] = s[j];
}

// FIR filtering: y = sum(j = n..1) b[j] * x[t - j] + b[0] * x, with z[j]
// holding x[t - j]. Works in place.
template <int Order>
inline void CelpFirFilter(const float* b, float* z, const float* in, float* out, int count)
{
    float s[Order + 1];
    for (int j = 0; j <= Order; ++j)
        s[j] = z[j];
    for (int t = 0; t < count; ++t)
    {
        s[0] = in[t];
        float sum = 0.0f;
        for (int j = Order; j >= 1; --j)
        {
            sum += b[j] * s[j];
            s[j] = s[j - 1];
        }
        out[t] = sum + b[0] * s[0];
    }
    for (int j = 0; j <= Order; ++j)
        z[j] = s[j];
}
