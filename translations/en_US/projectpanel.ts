<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ProjectPanel</name>
    <message>
        <source>模型</source>
        <translation>Models</translation>
    </message>
    <message>
        <source>批量处理</source>
        <translation>Batch Processing</translation>
    </message>
    <message>
        <source>取消批量处理</source>
        <translation>Cancel Batch Processing</translation>
    </message>
    <message>
        <source>取消选择</source>
        <translation>Deselect</translation>
    </message>
    <message>
        <source>删除全部帧数据</source>
        <translation>Delete All Frame Data</translation>
    </message>
    <message>
        <source>保存编辑</source>
        <translation>Save Edits</translation>
    </message>
    <message>
        <source>点击确定后将不保存该模型，模型删除后不可恢复</source>
        <translation>After OK the model is not kept; once deleted it cannot be restored.</translation>
    </message>
    <message>
        <source>当前帧数据已编辑，您是否要保存这些设置？</source>
        <translation>The frame data has been edited. Do you want to save these changes?</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>不保存</source>
        <translation>Don&apos;t Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>仅渲染选中的帧</source>
        <translation>Show selected frames only</translation>
    </message>
    <message>
        <source>播放扫描过程</source>
        <translation>Play the scan</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>上一帧</source>
        <translation>Previous frame</translation>
    </message>
    <message>
        <source>下一帧</source>
        <translation>Next frame</translation>
    </message>
    <message>
        <source>停止播放</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>编辑整体点云</source>
        <translation>Edit Whole Point Cloud</translation>
    </message>
    <message>
        <source>帧%1</source>
        <translation>Frame %1</translation>
    </message>
    <message>
        <source>关键帧编辑</source>
        <translation>Keyframe Editing</translation>
    </message>
    <message>
        <source>正在处理</source>
        <translation>Processing</translation>
    </message>
    <message>
        <source>正在保存文件，请稍等...</source>
        <translation>Saving the file, please wait...</translation>
    </message>
    <message>
        <source>删除数据失败</source>
        <translation>Deleting the data failed</translation>
    </message>
    <message>
        <source>删除模型</source>
        <translation>Delete Model</translation>
    </message>
    <message>
        <source>该模型参与模型合并，删除数据可能会影响合并模型贴图效果</source>
        <translation>This model took part in a model merge; deleting its data may affect the texture of the merged model.</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Saving failed</translation>
    </message>
    <message>
        <source>扫描数据重新加载失败</source>
        <translation>The scan data could not be loaded again</translation>
    </message>
    <message>
        <source>请进行点云融合以查看模型效果</source>
        <translation>Please fuse the point cloud to see the effect on the model</translation>
    </message>
</context>
<context>
    <name>ModelInfoTableView</name>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
</context>
</TS>
