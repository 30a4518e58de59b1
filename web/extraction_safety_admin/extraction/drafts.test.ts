import { describe, expect, it } from 'vitest';

import { clearLocalData } from '../../shell/kit/session/local-data';
import { clearDraftPart, draftKey, DRAFT_TTL_MS, dropDraft, mergeDraft, readDraft, writeDraft, type Draft, type DraftEnv } from './drafts';

class MemoryStorage implements Storage {
  map = new Map<string, string>();
  get length() {
    return this.map.size;
  }
  clear() {
    this.map.clear();
  }
  getItem(key: string) {
    return this.map.get(key) ?? null;
  }
  key(i: number) {
    return [...this.map.keys()][i] ?? null;
  }
  removeItem(key: string) {
    this.map.delete(key);
  }
  setItem(key: string, value: string) {
    this.map.set(key, value);
  }
}

const NOW = 1_800_000_000_000;
function env(storage: Storage | null = new MemoryStorage(), now = NOW): DraftEnv & { store: Storage | null } {
  return { storage: () => storage, now: () => now, store: storage };
}
const draft = (fields: Partial<Draft> = {}): Draft => ({ form_hash: 'h1', form: null, criteria_text: 'c', redraft_notes: null, saved_at: NOW, ...fields });

describe('draft storage', () => {
  it.each([
    ['7 days and 1 ms old', NOW - DRAFT_TTL_MS - 1, false],
    ['exactly 7 days old', NOW - DRAFT_TTL_MS, true],
    ['6 days old', NOW - 6 * 86_400_000, true],
    ['saved_at 0', 0, true],
  ])('a record %s is restored: %s', (_, savedAt, kept) => {
    const e = env();
    writeDraft('u', 'j', draft({ saved_at: savedAt }), e);
    expect(readDraft('u', 'j', e) !== null).toBe(kept);
    // An expired record is removed on that read.
    expect(e.store!.getItem(draftKey('u', 'j')) !== null).toBe(kept);
  });

  it.each(['not json', '5', '"x"', 'null', '[1]'])('a stored %s reads as no draft', (text) => {
    const e = env();
    e.store!.setItem(draftKey('u', 'j'), text);
    expect(readDraft('u', 'j', e)).toBeNull();
  });

  it('keeps two users apart and encodes the user key', () => {
    const e = env();
    mergeDraft('a|b/c', 'j', 'h', { criteria_text: 'mine' }, e);
    mergeDraft('other|user', 'j', 'h', { criteria_text: 'theirs' }, e);
    expect([...(e.store as MemoryStorage).map.keys()]).toContain('folvendrix:extraction-draft:v2:a%7Cb%2Fc:j');
    expect(readDraft('a|b/c', 'j', e)?.criteria_text).toBe('mine');
    expect(readDraft('other|user', 'j', e)?.criteria_text).toBe('theirs');
  });

  it('merges parts onto one record, stamping the hash and time, and clears a part', () => {
    const e = env();
    mergeDraft('u', 'j', 'h1', { criteria_text: 'c1' }, e);
    mergeDraft('u', 'j', 'h2', { redraft_notes: 'n' }, { ...e, now: () => NOW + 5 });
    expect(readDraft('u', 'j', e)).toEqual({ form_hash: 'h2', form: null, criteria_text: 'c1', redraft_notes: 'n', saved_at: NOW + 5 });
    clearDraftPart('u', 'j', 'criteria_text', { ...e, now: () => NOW + 9 });
    expect(readDraft('u', 'j', e)).toMatchObject({ criteria_text: null, redraft_notes: 'n', saved_at: NOW + 9 });
    dropDraft('u', 'j', e);
    expect(readDraft('u', 'j', e)).toBeNull();
  });

  it('writes and reads nothing without a user key', () => {
    const e = env();
    mergeDraft('', 'j', 'h', { criteria_text: 'x' }, e);
    expect((e.store as MemoryStorage).map.size).toBe(0);
    expect(readDraft('', 'j', e)).toBeNull();
  });

  it('a throwing or missing storage keeps no draft and throws nothing', () => {
    const throwing = new MemoryStorage();
    throwing.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    throwing.getItem = () => {
      throw new DOMException('blocked', 'SecurityError');
    };
    throwing.removeItem = throwing.getItem as never;
    for (const e of [env(throwing), env(null)]) {
      expect(() => mergeDraft('u', 'j', 'h', { form: null, redraft_notes: 'n' }, e)).not.toThrow();
      expect(() => clearDraftPart('u', 'j', 'form', e)).not.toThrow();
      expect(() => dropDraft('u', 'j', e)).not.toThrow();
      expect(readDraft('u', 'j', e)).toBeNull();
    }
  });

  it('signing out removes every draft', () => {
    localStorage.setItem('keep', '1');
    mergeDraft('u', 'j', 'h', { criteria_text: 'x' });
    expect(readDraft('u', 'j')).not.toBeNull();
    clearLocalData();
    expect(readDraft('u', 'j')).toBeNull();
    expect(localStorage.getItem('keep')).toBe('1');
  });
});
