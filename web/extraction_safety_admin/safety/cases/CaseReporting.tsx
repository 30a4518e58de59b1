// What is due for a case in the user's markets, each obligation with its due line and basis,
// and the CIOMS draft prepared from the article.
import { Button, Tooltip } from '@mantine/core';
import { useState } from 'react';

import { fileSlug } from '../../../shell/kit/components/export-csv';
import { StatusPill } from '../../../shell/kit/components/StatusPill';
import { downloadCiomsDraft } from '../pv-model';
import { ResultsFold } from '../ResultsFold';
import { obligationCheck, obligationDueLine, type Obligation } from './case-model';
import type { CaseDetail } from './CaseCard';
import { runDownload } from './run-download';

export interface CaseReportingProps {
  patientId: string;
  patientKey: CaseDetail['patient_key'];
  obligations: Obligation[];
  containsPhi: boolean;
  token: () => Promise<string>;
}

export function CaseReporting({ patientId, patientKey, obligations, containsPhi, token }: CaseReportingProps) {
  const [ciomsBusy, setCiomsBusy] = useState(false);
  return (
    <section className="pv-case__card">
      <ResultsFold title="Reporting" count={obligations.length}>
        {obligations.length === 0 ? (
          <p className="pv-case__dim">Nothing is due for this case in your markets.</p>
        ) : (
          obligations.map((o, i) => {
            const verified = obligationCheck(o);
            return (
              <div key={i} className="pv-case__obligation">
                <div className="pv-case__row">
                  <strong>{o.label}</strong>
                  {verified && (
                    <Tooltip label={verified.hint} withArrow multiline w={260}>
                      <StatusPill tone="warn">{verified.pill}</StatusPill>
                    </Tooltip>
                  )}
                </div>
                <div>{obligationDueLine(o)}</div>
                {o.basis && <div className="pv-case__small">{o.basis}</div>}
              </div>
            );
          })
        )}
        <Button
          variant="outline"
          size="xs"
          loading={ciomsBusy}
          onClick={() => void runDownload(async () => downloadCiomsDraft(await token(), patientId), `cioms-draft-${fileSlug(patientKey)}.pdf`, containsPhi, setCiomsBusy)}
        >
          Download CIOMS draft
        </Button>
        <p className="pv-case__small">Prepared from the article. Check it before you submit.</p>
      </ResultsFold>
    </section>
  );
}
