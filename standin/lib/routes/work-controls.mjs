// Test controls of the work as a whole: hold every kind of submitted work for the step
// controls, or let it run on its own again, and set its pace.
import { HttpError } from '../http.mjs';
import { holdExtractions } from './extraction.mjs';
import { holdMonitorRuns } from './pv-monitors.mjs';
import { setManual } from '../records/pace.mjs';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export const workControls = {
  'POST /__control/jobs/manual': ({ ctx, body }) => {
    const input = isObject(body) ? body : {};
    if (typeof input.manual !== 'boolean') throw new HttpError(400, { detail: 'manual must be true or false' });
    setManual(ctx.state.pace, input.manual);
    const record = ctx.state.of(typeof input.sub === 'string' ? input.sub : ctx.defaultSub);
    holdExtractions(record, input.manual);
    holdMonitorRuns(record, input.manual);
    return { manual: ctx.state.pace.manual, step_ms: ctx.state.pace.stepMs };
  },
  'POST /__control/jobs/pace': ({ ctx, body }) => {
    const input = isObject(body) ? body : {};
    if (!Number.isInteger(input.step_ms) || input.step_ms < 0 || input.step_ms > 600_000) {
      throw new HttpError(400, { detail: 'step_ms must be whole milliseconds up to 600000' });
    }
    ctx.state.pace.stepMs = input.step_ms;
    return { manual: ctx.state.pace.manual, step_ms: ctx.state.pace.stepMs };
  },
  'GET /__control/jobs/pace': ({ ctx }) => ({ manual: ctx.state.pace.manual, step_ms: ctx.state.pace.stepMs }),
};
