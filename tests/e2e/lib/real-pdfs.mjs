// Real PDFs shipped by Debian packages that scripts/setup.sh installs.
export const REAL_PDFS = ['/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf', '/usr/share/doc/libtasn1-doc/libtasn1.pdf'];
