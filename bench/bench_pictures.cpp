// What the pictures of today cost on their way to the service: a 12-megapixel
// HEIC photograph turned into the JPEG that is posted, the location taken out
// of a 12-megapixel JPEG without re-encoding it, and the check that lets a
// plain JPEG go as it is.
#include "benchsupport.h"
#include "samplepictures.h"

#include "picture/postedpicture.h"

#include <QCoreApplication>

#include <ctime>

#include <cstdio>

using namespace ruvia;
using namespace ruvia::bench;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kWidth = 4032, kHeight = 3024; // a phone's 12 megapixels
    const samples::PictureTags phone{true, 6, QStringLiteral("Ruvia Phone")};

    const QByteArray heic = samples::makeBigPicture(QStringLiteral("heic"), kWidth, kHeight, phone);
    print("heic_12mp_file_mb", double(heic.size()) / (1024.0 * 1024.0), "MB");
    bool ok = true;
    std::vector<double> cpu;
    const double heicMs = medianMs(5, [&] {
        timespec start{}, end{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        const PreparedPicture p = PreparePictureForPosting(heic, {});
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
        cpu.push_back(double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6);
        ok = ok && p.converted && p.error.isEmpty();
    });
    print("heic_12mp_to_jpeg_ms", heicMs, "ms");
    // The processor time beside it: on a machine busy with other work the
    // wall time says more about the others than about the conversion.
    print("heic_12mp_to_jpeg_cpu_ms", median(cpu), "ms");

    const QByteArray jpeg = samples::makeBigPicture(QStringLiteral("jpeg"), kWidth, kHeight, phone);
    print("jpeg_12mp_file_mb", double(jpeg.size()) / (1024.0 * 1024.0), "MB");
    const double stripMs = medianMs(9, [&] {
        const PreparedPicture p = PreparePictureForPosting(jpeg, {});
        ok = ok && !p.converted && p.error.isEmpty() && p.bytes.size() < jpeg.size();
    });
    print("strip_location_12mp_jpeg_ms", stripMs, "ms");

    const QByteArray plain = samples::makeBigPicture(QStringLiteral("jpeg"), kWidth, kHeight,
                                                  {false, 0, QStringLiteral("Ruvia Phone")});
    const double plainMs = medianMs(21, [&] {
        const PreparedPicture p = PreparePictureForPosting(plain, {});
        // Handed back without a copy: the same bytes in memory.
        ok = ok && p.bytes.constData() == plain.constData();
    });
    print("plain_jpeg_check_ms", plainMs, "ms");
    if (!ok)
        std::printf("bench_pictures: a picture was not prepared as expected\n");
    return ok ? 0 : 1;
}
