/*
 * Builds the text a request's proof covers and checks a request against the paired browsers. The
 * check goes from the time window and nonce shape to the pair lookup, then the proof, and last the
 * replay record. A nonce is recorded only once the proof holds, so an unproven request neither
 * uses one up nor fills the set. The browsers lock is released before the nonce lock is taken, so
 * the two are never nested.
 */
#include "connector_transport/signed_request.hpp"

#include <initializer_list>
#include <limits>
#include <optional>

#include "base/ascii.hpp"
#include "base/decimal.hpp"
#include "connector_pairing/proof.hpp"
#include "connector_pairing/proof_labels.hpp"

namespace app_lib::connector {

namespace {

bool is_nonce(std::string_view nonce) {
  if (nonce.size() != 32) return false;
  for (char c : nonce)
    if (!base::is_ascii_hex_digit(c)) return false;
  return true;
}

}  // namespace

std::string signed_request_text(std::string_view client, std::string_view time, std::string_view nonce,
                                std::string_view method, std::string_view target, std::string_view body_digest,
                                std::string_view content_type, std::string_view metadata) {
  const std::initializer_list<std::string_view> lines = {client, time,        nonce,        method,
                                                         target, body_digest, content_type, metadata};
  std::size_t size = kRequestProofLabel.size();
  for (std::string_view line : lines) size += 1 + line.size();
  std::string text;
  text.reserve(size);
  text += kRequestProofLabel;
  for (std::string_view line : lines) {
    text += '\n';
    text += line;
  }
  return text;
}

Result<Pair> verify_connector_request(BrowserConnections& state, std::string_view client, std::string_view time,
                                      std::string_view nonce, std::string_view text, std::string_view signature) {
  const auto sent = base::parse_decimal_u64(time);
  if (!sent) return make_error(kInvalidRequestTime);
  const std::uint64_t now = state.clock().unix_now();
  // Both values are unsigned, so the smaller is taken from the larger; a plain difference would
  // wrap for a client whose clock runs ahead. With now = 1000, times 880 to 1120 pass and 1121
  // fails.
  const std::uint64_t apart = now > *sent ? now - *sent : *sent - now;
  if (apart > kRequestTimeWindow || !is_nonce(nonce)) return make_error(kRequestExpired);

  Pair pair;
  {
    auto browsers = state.browsers.lock();
    if (!browsers) return make_error(kConnectionUnavailable);
    Pair* found = nullptr;
    for (auto& candidate : **browsers)
      if (candidate.id == client) {
        found = &candidate;
        break;
      }
    if (found == nullptr) return make_error(kConnectThisBrowser);
    if (!found->signer) found->signer = make_proof_signer(found->key);
    pair = *found;
  }
  // The proof is computed with no lock held; a key that does not decode verifies nothing.
  if (!pair.signer || !pair.signer->verify(text, signature)) return make_error(kUnverifiedBrowser);

  auto nonces = state.used_nonces.lock();
  if (!nonces) return make_error(kConnectionUnavailable);
  const auto instant = state.clock().monotonic_now();
  ReplaySet& replay = **nonces;
  // The instant is read under the lock, so entries stand oldest first and the loop can stop at the
  // first young one. A time can stay acceptable for 240 s (120 early to 120 late), so at 245 s a
  // forgotten nonce is already stale.
  while (!replay.order.empty() && instant - replay.order.front().first >= kNonceLifetime) {
    replay.accepted.erase(replay.accepted.find(*replay.order.front().second));
    replay.order.pop_front();
  }
  std::string replay_key;
  replay_key.reserve(client.size() + 1 + nonce.size());
  replay_key.append(client).append(":").append(nonce);
  // One lookup both asks and records; an entry over the bound is taken back at once.
  const auto [entry, fresh] = replay.accepted.insert(std::move(replay_key));
  if (!fresh) return make_error(kRequestAlreadyUsed);
  if (replay.accepted.size() > kMaxRememberedNonces) {
    replay.accepted.erase(entry);
    return make_error(kTooManyRequests);
  }
  // The queue points at the set's own string, so the set must keep its elements at fixed
  // addresses, and both entries must go together.
  replay.order.emplace_back(instant, &*entry);
  return pair;
}

}  // namespace app_lib::connector
