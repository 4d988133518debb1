# The Debian package: `cpack --config CPackConfig.cmake` in a build folder (scripts/package.sh
# makes a Release build for it). Run-time needs that no library link shows are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tekstoria)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tekstoria)
# A package needs a maintainer line even when the build names no support address; the
# placeholder is the one of debian/changelog and never reaches a screen.
if(TEKSTORIA_SUPPORT_EMAIL)
    set(CPACK_PACKAGE_CONTACT "Tekstoria <${TEKSTORIA_SUPPORT_EMAIL}>")
else()
    set(CPACK_PACKAGE_CONTACT "Tekstoria <support@example.invalid>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "office documents to PDF, PDF tools and text recognition")
set(CPACK_PACKAGE_DESCRIPTION
    "Tekstoria is a desktop tool box for office users: it converts office
documents to PDF through LibreOffice, merges PDFs, extracts pages,
compresses PDFs, turns PDFs into Word documents, protects files with a
password and recognises the text of scans into Word documents.

Files are dropped on its window or chosen from the file manager's menu.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(TEKSTORIA_WEBSITE_URL)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TEKSTORIA_WEBSITE_URL}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The QML modules and platform plug-ins are loaded at run time; text recognition needs its
# languages; the buttons that open and mail files go through xdg-utils.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qtqml-workerscript, qml6-module-qtqml-models, qml6-module-qt-labs-platform, qt6-qpa-plugins, libqt6svg6, qt6-image-formats-plugins, tesseract-ocr-pol, tesseract-ocr-eng, xdg-utils")
# The built-in renderer covers a missing LibreOffice; a secret store keeps the cloud key. The
# LibreOffice without its desktop parts does as well: an installed one is kept, not swapped.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libreoffice-writer | libreoffice-writer-nogui, libreoffice-calc | libreoffice-calc-nogui, libreoffice-impress | libreoffice-impress-nogui, gnome-keyring | keepassxc")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
