// A project's comments: a page of them, writing, editing, deleting and marking them read.
import { api_endpoints as e } from '../../../shell/kit/api/endpoints';
import { del, get, patch, post } from '../../../shell/kit/api/methods';
import { segment, withQuery, type Id, type PageOptions } from '../../../shell/kit/api/paths';

export interface CommentsOptions extends PageOptions {
  about_run_version?: number | string;
}

export interface CommentsPage {
  comments: unknown[];
  can_comment: boolean;
  last_read_at: string | null;
  total: number;
  limit: number;
}

export const getComments = async (token: string, job: Id, { about_run_version, limit, offset }: CommentsOptions = {}) =>
  get<CommentsPage>(
    withQuery(`${e.comments}/${segment(job)}`, [
      ['about_run_version', about_run_version],
      ['limit', limit],
      ['offset', offset],
    ]),
    token,
  );
export const postComment = async (token: string, job: Id, body: unknown) => post(`${e.comments}/${segment(job)}`, token, body);
export const editComment = async (token: string, job: Id, comment: Id, body: string) => patch(`${e.comments}/${segment(job)}/${segment(comment)}`, token, { body });
export const deleteComment = async (token: string, job: Id, comment: Id) => del(`${e.comments}/${segment(job)}/${segment(comment)}`, token);
export const markCommentsRead = async (token: string, job: Id) => post(`${e.comments}/${segment(job)}/read`, token, {});
