# Build settings: the hosts and values the program is built against. The shipped defaults
# name the production services; the README's run command points them at standin/ on loopback.
set(FOLVENDRIX_API_HOST "api.folvendrix.com" CACHE STRING "cloud service API host (https and wss)")
set(FOLVENDRIX_IDENTITY_DOMAIN "auth0.com" CACHE STRING "identity provider domain; tenants are its sub-domains")
set(FOLVENDRIX_IDENTITY_TENANT_HOST "folvendrix.us.auth0.com" CACHE STRING
  "identity provider tenant host whose sign-in pages load in the main window (the web build's VITE_AUTH_DOMAIN)")
set(FOLVENDRIX_WEB_HOST "www.folvendrix.com" CACHE STRING "the service's public web host")
set(FOLVENDRIX_WEB_DOMAIN "folvendrix.com" CACHE STRING "the bare domain under the service's public web host")
set(FOLVENDRIX_PAYMENT_SCRIPT_HOST "js.stripe.com" CACHE STRING "payment provider script and frame host")
set(FOLVENDRIX_PAYMENT_HOOKS_HOST "hooks.stripe.com" CACHE STRING "payment provider redirect frame host")
set(FOLVENDRIX_PAYMENT_API_HOST "api.stripe.com" CACHE STRING "payment provider API host")
set(FOLVENDRIX_PAYMENT_DASHBOARD_HOST "dashboard.stripe.com" CACHE STRING "payment provider dashboard host that staff links open")
set(FOLVENDRIX_STRIPE_PUBLISHABLE_KEY "" CACHE STRING
  "payment provider publishable key of the web build (its STRIPE_PUBLISHABLE_KEY); empty leaves the embedded payment step showing that it is not set")
set(FOLVENDRIX_CONTACT_FORM_URL "https://formspree.io/f/xfvlndrx" CACHE STRING "outside form service address the contact page posts enquiries to")
set(FOLVENDRIX_SUPPORT_EMAIL "support@folvendrix.com" CACHE STRING "support address shown on the contact page")
set(FOLVENDRIX_STORAGE_HOST "folvendrix.r2.cloudflarestorage.com" CACHE STRING "object storage account host")
set(FOLVENDRIX_PDF_BUCKET "folvendrix-pdfs-prod" CACHE STRING "PDF bucket name on the storage account")
# The storage's endpoint domain: the account host is the account identifier, a dot and this.
# Uploads of stored PDFs may go to the account host (under the bucket's path) or the bucket host.
set(FOLVENDRIX_STORAGE_ENDPOINT_DOMAIN "r2.cloudflarestorage.com" CACHE STRING "object storage endpoint domain")
string(LENGTH ".${FOLVENDRIX_STORAGE_ENDPOINT_DOMAIN}" _endpoint_suffix_length)
string(LENGTH "${FOLVENDRIX_STORAGE_HOST}" _storage_host_length)
math(EXPR _storage_account_length "${_storage_host_length} - ${_endpoint_suffix_length}")
if(_storage_account_length LESS 1)
  message(FATAL_ERROR "FOLVENDRIX_STORAGE_HOST must be an account identifier followed by .${FOLVENDRIX_STORAGE_ENDPOINT_DOMAIN}")
endif()
string(SUBSTRING "${FOLVENDRIX_STORAGE_HOST}" ${_storage_account_length} -1 _storage_host_suffix)
if(NOT _storage_host_suffix STREQUAL ".${FOLVENDRIX_STORAGE_ENDPOINT_DOMAIN}")
  message(FATAL_ERROR "FOLVENDRIX_STORAGE_HOST must be an account identifier followed by .${FOLVENDRIX_STORAGE_ENDPOINT_DOMAIN}")
endif()
string(SUBSTRING "${FOLVENDRIX_STORAGE_HOST}" 0 ${_storage_account_length} FOLVENDRIX_STORAGE_ACCOUNT)
# The upload check's storage policy, read as JSON at each upload.
set(FOLVENDRIX_STORAGE_POLICY "{\"account\":\"${FOLVENDRIX_STORAGE_ACCOUNT}\",\"bucket\":\"${FOLVENDRIX_PDF_BUCKET}\"}")
set(FOLVENDRIX_UPDATE_PUBKEY "" CACHE STRING "minisign public key file, Base64, that verifies update packages; empty in development builds")
# The update feeds, asked in this order, and what this copy is: the platform keys of the feed
# are target-arch-kind, then target-arch.
set(FOLVENDRIX_UPDATE_ENDPOINT_RELEASE "https://github.com/folvendrix/folvendrix-desktop/releases/latest/download/latest.json"
  CACHE STRING "first update feed: latest.json of the latest published release")
set(FOLVENDRIX_UPDATE_ENDPOINT_WEB "https://${FOLVENDRIX_WEB_HOST}/desktop/update.json" CACHE STRING "second update feed")
set(FOLVENDRIX_UPDATE_TARGET "linux" CACHE STRING "operating system named in update feed requests and platform keys")
set(FOLVENDRIX_UPDATE_ARCH "${CMAKE_SYSTEM_PROCESSOR}" CACHE STRING "architecture named in update feed requests and platform keys")
set(FOLVENDRIX_UPDATE_INSTALLER_KIND "appimage" CACHE STRING
  "installer kind this copy was packaged as: deb, rpm, appimage, msi, nsis or unknown")
set(FOLVENDRIX_UPDATE_MAX_PACKAGE_BYTES "536870912" CACHE STRING "largest update package downloaded, in bytes")
# Only a local-services build names one: the update stand-in's CA, read when a request is made.
set(FOLVENDRIX_UPDATE_CA_FILE "" CACHE STRING "extra CA file trusted for update requests; empty in shipped builds")
string(LENGTH "${FOLVENDRIX_UPDATE_PUBKEY}" _pubkey_length)
if(NOT _pubkey_length EQUAL 0 AND NOT _pubkey_length EQUAL 152)
  message(FATAL_ERROR "FOLVENDRIX_UPDATE_PUBKEY must be empty or the 152-character base64 of a minisign public-key file")
endif()
# Translators: the Ed25519 key their manifests must be signed with (base64 of 32 bytes) and
# the download location of newer bundles. With FOLVENDRIX_TRANSLATOR_TEST_BUNDLE the shipped
# scripts of resources/translators are signed at configure time with a key made in this build
# tree, and an empty key setting means that key.
option(FOLVENDRIX_TRANSLATOR_TEST_BUNDLE "Sign the shipped translators with a key of this build tree" ON)
set(FOLVENDRIX_TRANSLATOR_PUBLIC_KEY "" CACHE STRING
  "base64 of the Ed25519 public key that signs translator manifests; empty: the build tree's test key, or none")
set(FOLVENDRIX_TRANSLATOR_DOWNLOAD_BASE "https://${FOLVENDRIX_WEB_HOST}/desktop/translators/" CACHE STRING
  "HTTPS folder of latest.json and the translator bundles (ends in /)")
# Only a local-services build names one: the translator stand-in's CA; that build then also
# fetches from the download base's own loopback address, which the program otherwise refuses.
set(FOLVENDRIX_TRANSLATOR_CA_FILE "" CACHE STRING "CA file of the translator stand-in; empty in shipped builds")
if(NOT FOLVENDRIX_TRANSLATOR_CA_FILE STREQUAL "" AND NOT FOLVENDRIX_LOCAL_SERVICES)
  message(FATAL_ERROR "FOLVENDRIX_TRANSLATOR_CA_FILE is for local-services builds only")
endif()
set(FOLVENDRIX_TRANSLATOR_BUNDLE_DIR "${CMAKE_BINARY_DIR}/src/lib/translators")
set(FOLVENDRIX_TRANSLATOR_KEY "${FOLVENDRIX_TRANSLATOR_PUBLIC_KEY}")
if(FOLVENDRIX_TRANSLATOR_TEST_BUNDLE)
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/sign_translator_bundle.sh ${PROJECT_SOURCE_DIR}/resources/translators
      ${FOLVENDRIX_TRANSLATOR_BUNDLE_DIR} ${CMAKE_BINARY_DIR}/translator-test-key.TEST-ONLY.pem 1
    OUTPUT_VARIABLE _translator_test_key RESULT_VARIABLE _translator_signed)
  if(NOT _translator_signed EQUAL 0)
    message(FATAL_ERROR "the shipped translator bundle could not be signed (openssl)")
  endif()
  if(FOLVENDRIX_TRANSLATOR_KEY STREQUAL "")
    set(FOLVENDRIX_TRANSLATOR_KEY "${_translator_test_key}")
  endif()
endif()
# The scholarly hosts a retrieval run sends the browser to, and the example in the library-link
# message. The web build gets the same values, so the page reads identifiers as the plan does.
set(FOLVENDRIX_DOI_RESOLVER_HOST "doi.org" CACHE STRING "DOI resolver host")
set(FOLVENDRIX_DOI_RESOLVER_ALT_HOST "dx.doi.org" CACHE STRING "the DOI resolver's other host name")
set(FOLVENDRIX_PMC_ARTICLE_HOST "pmc.ncbi.nlm.nih.gov" CACHE STRING "PubMed Central article host")
set(FOLVENDRIX_PUBMED_HOST "pubmed.ncbi.nlm.nih.gov" CACHE STRING "PubMed article host")
set(FOLVENDRIX_NCBI_DOMAIN "ncbi.nlm.nih.gov" CACHE STRING "the NCBI domain both hosts above lie under")
set(FOLVENDRIX_LIBRARY_LINK_EXAMPLE_HOST "proxy.library.example.edu" CACHE STRING "host of the example library link")
set(FOLVENDRIX_SCHOLARLY_WEB_ENV
  VITE_DOI_RESOLVER_HOST=${FOLVENDRIX_DOI_RESOLVER_HOST}
  VITE_DOI_RESOLVER_ALT_HOST=${FOLVENDRIX_DOI_RESOLVER_ALT_HOST}
  VITE_PUBMED_HOST=${FOLVENDRIX_PUBMED_HOST}
  VITE_NCBI_DOMAIN=${FOLVENDRIX_NCBI_DOMAIN}
  VITE_LIBRARY_LINK_EXAMPLE_HOST=${FOLVENDRIX_LIBRARY_LINK_EXAMPLE_HOST})
# The services the free-copy lookup asks, and the contact address its requests name (in the
# User-Agent header and the mailto parameter, as those services ask of clients). A
# local-services build asks the same services, when it is online, under the same contact.
set(FOLVENDRIX_OPENALEX_API_HOST "api.openalex.org" CACHE STRING "OpenAlex API host of the free-copy lookup")
set(FOLVENDRIX_CROSSREF_API_HOST "api.crossref.org" CACHE STRING "Crossref API host of the free-copy lookup")
set(FOLVENDRIX_EUROPEPMC_HOST "europepmc.org" CACHE STRING "Europe PMC host whose article pages render PDFs")
set(FOLVENDRIX_NCBI_WEB_HOST "www.ncbi.nlm.nih.gov" CACHE STRING "NCBI web host of PubMed Central PDFs")
set(FOLVENDRIX_FREE_COPY_CONTACT "${FOLVENDRIX_SUPPORT_EMAIL}" CACHE STRING
  "contact address the free-copy lookup's requests name")
if(NOT FOLVENDRIX_FREE_COPY_CONTACT MATCHES "^[^@ \t\r\n\"]+@[^@ \t\r\n\"]+\\.[^@ \t\r\n\"]+$")
  message(FATAL_ERROR "FOLVENDRIX_FREE_COPY_CONTACT must be one e-mail address")
endif()
if(FOLVENDRIX_FREE_COPY_CONTACT MATCHES "\\.(example|invalid|test|localhost)$")
  message(FATAL_ERROR "FOLVENDRIX_FREE_COPY_CONTACT names a placeholder domain: the services would be given no way to reach us")
endif()
set(FOLVENDRIX_AUTHORS "Folvendrix Ltd" CACHE STRING "maker's organisation name")
set(FOLVENDRIX_DOWNLOAD_PAGE "https://folvendrix.com/download" CACHE STRING "maker's download page")
option(FOLVENDRIX_DEVELOPMENT "Load the main window from the front end's development server" OFF)
if(FOLVENDRIX_DEVELOPMENT)
  set(FOLVENDRIX_DEVELOPMENT_BOOL true)
else()
  set(FOLVENDRIX_DEVELOPMENT_BOOL false)
endif()

# A build for running without the internet (scripts/run.sh): the web application signs in
# against the local stand-ins of standin/ and the content security policy admits them.
option(FOLVENDRIX_LOCAL_SERVICES "Build against the local stand-ins on loopback" OFF)
set(FOLVENDRIX_STANDIN_API "http://127.0.0.1:8000" CACHE STRING "cloud-service stand-in of local-services builds")
set(FOLVENDRIX_STANDIN_ISSUER "http://127.0.0.1:8001" CACHE STRING "identity-provider stand-in of local-services builds")
set(FOLVENDRIX_STANDIN_CLIENT_ID "fvLocalStandInSpaClient000000001" CACHE STRING "client id the identity stand-in knows")
set(FOLVENDRIX_STANDIN_AUDIENCE "https://api.folvendrix.com" CACHE STRING "API audience of the identity stand-in")
# The upload slots' storage stand-in: https on loopback under a CA it writes at each start. A
# local-services build sends stored PDFs there (links under the bucket's path), its upload
# client trusting that CA and its web view that stand-in's own certificate, for 127.0.0.1 only.
set(FOLVENDRIX_STANDIN_STORAGE "https://127.0.0.1:8004" CACHE STRING "upload storage stand-in of local-services builds")
set(FOLVENDRIX_STORAGE_CA_FILE "" CACHE STRING "CA file of the storage stand-in; empty in shipped builds")
set(FOLVENDRIX_STORAGE_CERT_FILE "" CACHE STRING "the storage stand-in's own certificate, which the web view accepts from 127.0.0.1; empty in shipped builds")
if(NOT FOLVENDRIX_STANDIN_STORAGE MATCHES "^https://127\\.0\\.0\\.1:[1-9][0-9]*$")
  message(FATAL_ERROR "FOLVENDRIX_STANDIN_STORAGE must be https://127.0.0.1:PORT")
endif()
if(NOT (FOLVENDRIX_STORAGE_CA_FILE STREQUAL "" AND FOLVENDRIX_STORAGE_CERT_FILE STREQUAL "") AND NOT FOLVENDRIX_LOCAL_SERVICES)
  message(FATAL_ERROR "FOLVENDRIX_STORAGE_CA_FILE and FOLVENDRIX_STORAGE_CERT_FILE are for local-services builds only")
endif()
# For stand-ins at the given addresses: the web build's settings that point at them, as
# NAME=VALUE items (<prefix>_WEB_ENV), and the origins a page talks to (<prefix>_ORIGINS).
function(folvendrix_standin_settings prefix api issuer)
  set(${prefix}_WEB_ENV
    VITE_API_BASE=${api}
    VITE_AUTH_DOMAIN=${issuer}
    VITE_AUTH_CLIENT_ID=${FOLVENDRIX_STANDIN_CLIENT_ID}
    VITE_AUTH_AUDIENCE=${FOLVENDRIX_STANDIN_AUDIENCE} PARENT_SCOPE)
  string(REPLACE "http://" "ws://" api_ws "${api}")
  set(${prefix}_ORIGINS "${api} ${api_ws} ${issuer}" PARENT_SCOPE)
endfunction()
folvendrix_standin_settings(FOLVENDRIX_STANDIN "${FOLVENDRIX_STANDIN_API}" "${FOLVENDRIX_STANDIN_ISSUER}")
if(FOLVENDRIX_LOCAL_SERVICES)
  set(FOLVENDRIX_LOCAL_SERVICE_ORIGINS "${FOLVENDRIX_STANDIN_ORIGINS} ${FOLVENDRIX_STANDIN_STORAGE}")
  set(FOLVENDRIX_LOCAL_STORAGE_ORIGIN "${FOLVENDRIX_STANDIN_STORAGE}")
  # The identity stand-in speaks plain http on its own port, so the main window admits its
  # exact origin for sign-in; the shipped build admits only the https tenant host.
  set(FOLVENDRIX_LOCAL_SIGN_IN_ORIGIN "${FOLVENDRIX_STANDIN_ISSUER}")
else()
  set(FOLVENDRIX_LOCAL_SERVICE_ORIGINS "")
  set(FOLVENDRIX_LOCAL_STORAGE_ORIGIN "")
  set(FOLVENDRIX_LOCAL_SIGN_IN_ORIGIN "")
endif()
